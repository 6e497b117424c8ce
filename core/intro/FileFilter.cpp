/*
 * Converts a '|'-separated filter of alternating descriptions and pattern lists into Qt's
 * ';;'-separated filter string, one entry per description and pattern pair.
 */
#include "core/intro/FileFilter.h"

#include <QStringList>

namespace mb {

QString qtFileFilter(const QString& commonDialogFilter)
{
    const QStringList parts = commonDialogFilter.split(QLatin1Char('|'));
    QStringList entries;
    // Fields are read two at a time, so a trailing description with no pattern field is dropped:
    // "Text|*.txt|Extra" yields one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            continue;
        // Example: "Pictures" with "*.bmp; *.jpg" gives "(*.bmp *.jpg)" and so the entry "Pictures
        // (*.bmp *.jpg)".
        const QString wanted = QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        if (description.endsWith(wanted))
            entries.append(description);
        else if (description.isEmpty())
            entries.append(wanted);
        else
            entries.append(description + QLatin1Char(' ') + wanted);
    }
    return entries.join(QLatin1String(";;"));
}

} // namespace mb
