/*
 * Keeps the book's key, its write connection and its lock for one session, and opens further
 * connections under that key. open() first settles or makes the book through bootstrapBook, then
 * opens the writer. changeKey and withBookReleased close the writer, replace the key and open the
 * writer again. Every read or replacement of m_key happens under m_keyMutex. close() wipes the key
 * and sets m_closed, after which open, openWithBookKey and attachWithBookKey refuse.
 */
#include "core/storage/BookSession.h"

#include "core/storage/Bootstrap.h"
#include "core/storage/PhotoStaging.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <string.h>

namespace mb {

namespace {

// Overwrites the bytes in place; explicit_bzero is not optimised away as a store to memory about to be freed.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes = QByteArray();
}

// The password's bytes in an array of its own, so that wiping it reaches no shared copy.
QByteArray keyOf(const QString& password)
{
    QByteArray key = password.toUtf8();
    key.detach();
    return key;
}

Status closedSession()
{
    return Status::error(Status::Code::DatabaseClosed);
}

} // namespace

BookSession::BookSession(AppPaths paths, const QString& password, std::unique_ptr<BookLock> lock)
    : m_paths(std::move(paths)), m_lock(std::move(lock)), m_key(keyOf(password))
{
}

BookSession::~BookSession()
{
    close();
}

Status BookSession::open()
{
    if (m_closed)
        return closedSession();
    // A second call on an open session does nothing, so open() may be called again before any use.
    if (m_writer)
        return Status::ok();
    {
        // The key is held under the mutex for the whole bootstrap, so a worker's close or key
        // change cannot wipe it while the book is being made or checked.
        QMutexLocker locker(&m_keyMutex);
        if (Status s = bootstrapBook(m_paths, m_key); !s)
            return s;
    }
    return openWriter();
}

Status BookSession::openWriter()
{
    Result<Database> db = openConnection();
    if (!db)
        return db.status();
    m_writer.emplace(std::move(db.value()));
    // Photos staged by an earlier version that ended in the middle of an edit wait for nobody now.
    sweepStagedChunks(*m_writer);
    return Status::ok();
}

Result<Database> BookSession::openConnection() const
{
    return openWithBookKey(m_paths.database(), Database::Mode::OpenExisting);
}

ConnectionOpener BookSession::opener() const
{
    // The opener captures this: it must not be called after the session is destroyed.
    return [this] { return openConnection(); };
}

Result<Database> BookSession::openWithBookKey(const QString& path, Database::Mode mode) const
{
    QMutexLocker locker(&m_keyMutex);
    // Checked under the lock, so no connection is opened with a key that close() is wiping at the
    // same moment.
    if (m_closed)
        return closedSession();
    return Database::openWithKey(path, m_key, mode);
}

bool BookSession::acceptsPassword(const QString& password) const
{
    QByteArray typed = keyOf(password);
    // An empty password is refused without touching the file.
    const bool opens = !typed.isEmpty() && Database::openWithKey(m_paths.database(), typed).isOk();
    wipe(typed);
    return opens;
}

bool BookSession::hasKey(const QString& password) const
{
    QByteArray candidate = keyOf(password);
    bool same = false;
    {
        QMutexLocker locker(&m_keyMutex);
        same = !m_key.isEmpty() && candidate == m_key;
    }
    wipe(candidate);
    return same;
}

Status BookSession::attachWithBookKey(Database& db, const QString& path, const QString& schemaName) const
{
    Result<Statement> attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(schemaName));
    if (!attach)
        return attach.status();
    if (Status s = attach->bind(1, path); !s)
        return s;
    // The lock is held through run(), because the key is bound without a copy. Neither replaceKey
    // nor close can then wipe the bytes the statement still points at.
    QMutexLocker locker(&m_keyMutex);
    if (m_closed)
        return closedSession();
    if (Status s = attach->bindUnowned(2, m_key); !s)
        return s;
    return attach->run();
}

Status BookSession::changeKey(const QString& next)
{
    if (next.isEmpty())
        return Status::error(Status::Code::EmptyPassword);
    if (Status s = open(); !s)
        return s;
    {
        QByteArray key = keyOf(next);
        // The C call, so that the new key never becomes SQL text.
        const int rc = sqlite3_rekey(m_writer->handle(), key.constData(), int(key.size()));
        wipe(key);
        if (rc != SQLITE_OK)
            return sqliteStatus(rc, QString::fromUtf8(sqlite3_errmsg(m_writer->handle())));
    }
    // The file has the new key now, whatever opening it again finds.
    m_writer.reset();
    replaceKey(next);
    // If this reopen fails, the session still holds the new key, which matches the file.
    return openWriter();
}

Status BookSession::withBookReleased(const std::function<Status()>& operation, const std::optional<QString>& next)
{
    if (m_closed)
        return closedSession();
    // The writer is closed first, so the operation can replace the file while no connection of
    // this session holds it.
    m_writer.reset();
    const Status done = operation();
    if (done && next)
        replaceKey(*next);
    const Status reopened = openWriter();
    // The operation's failure wins. Only when it succeeded does the result of reopening count.
    return done ? reopened : done;
}

void BookSession::replaceKey(const QString& next)
{
    QByteArray key = keyOf(next);
    QMutexLocker locker(&m_keyMutex);
    wipe(m_key);
    m_key = std::move(key);
}

void BookSession::close()
{
    // The writer is closed before the key is wiped. The lock is given up last, so another program
    // can take the book only once this one holds no connection to it.
    m_writer.reset();
    {
        QMutexLocker locker(&m_keyMutex);
        wipe(m_key);
        m_closed = true;
    }
    m_lock.reset();
}

bool BookSession::holdsKey() const
{
    QMutexLocker locker(&m_keyMutex);
    return !m_key.isEmpty();
}

Status BookSession::tryPassword(const QString& bookPath, const QString& password)
{
    QByteArray key = keyOf(password);
    Result<Database> db = Database::openWithKey(bookPath, key);
    wipe(key);
    return db ? Status::ok() : db.status();
}

} // namespace mb
