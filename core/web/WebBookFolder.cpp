#include "core/web/WebBookFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mb::web {

bool isWebBookFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return false;
    QFile index(QDir(folder).filePath(QStringLiteral("index.html")));
    if (!index.open(QIODevice::ReadOnly))
        return false;
    // The head comes first; a page someone else wrote there is not read further.
    return index.read(4096).contains(kGeneratorMeta);
}

} // namespace mb::web
