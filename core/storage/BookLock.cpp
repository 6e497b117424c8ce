#include "core/storage/BookLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace mb {

BookLock::BookLock(const QString& bookFolder)
    : m_file(QDir::cleanPath(bookFolder) + u'/' + fileName()), m_activationName(mb::activationName(bookFolder))
{
    // Never stale by age: the program holds the lock for days. A lock whose process is gone (or is now another
    // program under a reused id) is still taken over, by QLockFile's check of the process.
    m_file.setStaleLockTime(0);
    if (m_file.tryLock(0)) {
        m_outcome = Outcome::Taken;
        return;
    }
    switch (m_file.error()) {
    case QLockFile::LockFailedError:
        m_outcome = Outcome::HeldElsewhere;
        break;
    case QLockFile::PermissionError:
        m_failure = Status::error(Status::Code::LockFolderReadOnly, {.path = QDir::toNativeSeparators(bookFolder)});
        break;
    default:
        m_failure = Status::error(Status::Code::CannotCreateLock, {.path = QDir::toNativeSeparators(bookFolder)});
        break;
    }
}

QString BookLock::fileName()
{
    return QStringLiteral(".memorybook.lock");
}

QString activationName(const QString& bookFolder)
{
    const QFileInfo info(bookFolder);
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    // A socket path has room for 107 bytes: a hash keeps the name short whatever the folder.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    // Qt makes the runtime folder private to the user (0700), falling back to one of its own in /tmp.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + u"/memorybook-"_qs + hash;
    // No private folder at all: the user's id in the name keeps two users' programs apart.
    return u"memorybook-"_qs + QString::number(::getuid()) + u'-' + hash;
}

} // namespace mb
