#include "core/book/BookOptions.h"

#include <QCollator>
#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace mb {

QString defaultBookTitle(const QTextDocument& introduction)
{
    for (QTextBlock block = introduction.begin(); block.isValid(); block = block.next()) {
        // A paragraph may hold line breaks of its own (Shift+Enter in the editor).
        const QStringList lines = block.text().split(QChar::LineSeparator);
        for (const QString& line : lines) {
            const QString title = line.simplified();
            if (!title.isEmpty())
                return title;
        }
    }
    return QStringLiteral("毕业纪念册");
}

IndexOrder pinyinOrder()
{
    // Shared by the copies of the function; a collator is costly to make.
    auto collator = std::make_shared<QCollator>(QLocale(QLocale::Chinese, QLocale::China));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    collator->setNumericMode(true);
    return [collator](const QString& a, const QString& b) { return collator->compare(a, b) < 0; };
}

} // namespace mb
