#pragma once

#include "core/storage/AppPaths.h"
#include "core/storage/BookLock.h"
#include "core/storage/Database.h"
#include "core/storage/Status.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace mb {

// Opens a further connection to the book; callable from any thread.
using ConnectionOpener = std::function<Result<Database>()>;

// The book a window works on, opened once: where it is, its key (the password's bytes, held here only and wiped
// when the session ends), the write connection that stays open for the window's thread, and the one-program lock.
// Workers get connections of their own from openConnection(); SQLCipher derives the key on each of them with the
// cipher settings every open states.
class BookSession {
public:
    BookSession(AppPaths paths, const QString& password, std::unique_ptr<BookLock> lock = {});
    ~BookSession();
    BookSession(const BookSession&) = delete;
    BookSession& operator=(const BookSession&) = delete;

    const AppPaths& paths() const { return m_paths; }
    BookLock* lock() const { return m_lock.get(); }

    // Makes the book on its first start or checks the one there (see bootstrapStorage), then opens the write
    // connection. Refused after close().
    Status open();
    bool isOpen() const { return m_writer.has_value(); }
    // The write connection, for the window's thread only; null while the session is not open.
    Database* writer() { return m_writer ? &*m_writer : nullptr; }

    // A new connection of its own, for a worker thread or a window that reads apart from the views.
    Result<Database> openConnection() const;
    ConnectionOpener opener() const;
    // Another file under the book's key: a backup is the book's pages with it.
    Result<Database> openWithBookKey(const QString& path, Database::Mode mode) const;
    // Whether `password` opens the book, tried on a connection of its own.
    bool acceptsPassword(const QString& password) const;
    // Whether the session holds this password as the book's key.
    bool hasKey(const QString& password) const;
    // Attaches the file at `path` as `schemaName` to `db` under the book's key; the key is bound, never SQL text.
    Status attachWithBookKey(Database& db, const QString& path, const QString& schemaName) const;

    // SQLCipher's rekey through the write connection, which is then opened again with the new key: every later
    // connection uses it and the old password no longer opens the book. No other connection may be open.
    Status changeKey(const QString& next);
    // Closes the write connection for `operation`, which may replace the book's file, then opens it again: with
    // `next` (the key of the book the operation put in place; none: the same key) when the operation succeeded,
    // else with the key it had. No other connection may be open.
    Status withBookReleased(const std::function<Status()>& operation, const std::optional<QString>& next);

    // Closes the write connection, wipes the key and gives the lock up; the session cannot open the book again.
    void close();
    bool holdsKey() const;

    // Whether `password` opens the file at `bookPath`: for the question at start, before there is a session.
    static Status tryPassword(const QString& bookPath, const QString& password);

private:
    Status openWriter();
    void replaceKey(const QString& next);

    AppPaths m_paths;
    std::unique_ptr<BookLock> m_lock;
    // Guards the key: workers read it while the window's thread may replace or wipe it.
    mutable QMutex m_keyMutex;
    QByteArray m_key;
    bool m_closed = false;
    std::optional<Database> m_writer;
};

} // namespace mb
