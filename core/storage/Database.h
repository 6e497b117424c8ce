#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QList>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

namespace mb {

class Database;

// One prepared statement; finalized when it goes out of scope.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }

    // Binds by 1-based index. Null QVariant binds NULL, QByteArray a blob, numbers as numbers, the rest as text.
    Status bind(int index, const QVariant& value);
    // Binds the values in order, the first to index `first`.
    Status bindAll(const QList<QVariant>& values, int first = 1);
    Status bindZeroBlob(int index, qint64 size);
    // Binds UTF-8 text without copying it: the bytes must stay as they are until the statement has run. For a key
    // that must leave no copy behind.
    Status bindUnowned(int index, QByteArrayView utf8);

    // Returns true while a row is available, false when done; an error is a failed Result.
    Result<bool> step();
    Status reset();
    // Runs the statement to its end.
    Status run();
    // Steps through the rows left, calling each() on every one: returns the first failure to step, or the first
    // failed Status that each() returns (when it returns one), else ok at the end.
    template <typename Each> Status forEachRow(Each&& each) {
        for (;;) {
            Result<bool> row = step();
            if (!row)
                return row.status();
            if (!row.value())
                return Status::ok();
            if constexpr (std::is_void_v<std::invoke_result_t<Each&>>) {
                each();
            } else if (Status s = each(); !s) {
                return s;
            }
        }
    }

    int columnCount() const;
    QVariant column(int index) const;
    qint64 columnInt64(int index) const;
    bool columnIsNull(int index) const;
    // A column's text as UTF-16, or its bytes (a blob, or text as UTF-8), without a copy: for reading many rows.
    // Valid until the next step, reset, or another reading of the same column in another form.
    QStringView columnText(int index) const;
    QByteArrayView columnBytes(int index) const;

    // One column of the current row as the engine holds it, for reading a whole row quickly: read only inside
    // readRow(). Text and blobs are the engine's bytes, valid until the next step or reset.
    struct Cell {
        enum class Kind { Null, Integer, Float, Text, Blob };
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
        QByteArrayView bytes;
    };
    // Runs `read`, which reads the current row's columns through cell(), holding the connection's lock once:
    // each column read on its own would take and give up the lock several times.
    template <typename Read> void readRow(Read&& read) const
    {
        const RowLock lock(*this);
        read();
    }
    Cell cell(int index) const;

private:
    friend class Database;
    struct RowLock {
        explicit RowLock(const Statement& stmt);
        ~RowLock();
        RowLock(const RowLock&) = delete;
        RowLock& operator=(const RowLock&) = delete;
        void* mutex;
    };
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    sqlite3_stmt* m_stmt = nullptr;
};

// An open, keyed SQLCipher database. Move-only; closes on destruction.
class Database {
public:
    enum class Mode { OpenExisting, Create };

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Opens (or creates) the file, applies the key and checks that the key fits.
    // SQLCipher derives the page key from the password itself, with the cipher settings below.
    static Result<Database> open(const QString& path, const QString& password, Mode mode = Mode::OpenExisting);
    // The same with the password's UTF-8 bytes, for a holder that keeps them where it can wipe them.
    static Result<Database> openWithKey(const QString& path, QByteArrayView key, Mode mode = Mode::OpenExisting);
    // A database in memory, without a key: for scratch work that is never stored.
    static Result<Database> openScratch();

    const QString& path() const { return m_path; }
    Status exec(const QString& sql);
    Result<Statement> prepare(const QString& sql);
    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    // Runs the work in one short write transaction: all of it is stored, or none when the work or the commit fails.
    Status inWriteTransaction(const std::function<Status()>& work);
    // The first column of the statement's first row as a number (a count, a pragma's value); 0 when it gives no row.
    Result<qint64> scalar(const QString& sql);
    // Whether the main database has a table of that name.
    Result<bool> hasTable(const QString& name);

    // The connection's last error as a status.
    Status lastError() const;
    int lastErrorCode() const;
    sqlite3* handle() const { return m_db; }

private:
    Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    sqlite3* m_db = nullptr;
    QString m_path;
    // inWriteTransaction could not end its transaction (the rollback failed too).
    bool m_unfinished = false;
};

// An SQLite result code as a status; `detail` is SQLite's own text, kept for errors without a code of their own, and
// `path` the file concerned, when known.
Status sqliteStatus(int code, const QString& detail, const QString& path = {});

// Cipher settings every opener of the file must use (the README repeats them for the shell). They are the ones the
// books were made with: SQLCipher 3's key derivation and page codes, with larger pages. Every open states them, so
// that a SQLCipher with other defaults (4.x: SHA-512, 256,000 rounds, 4 KiB pages) still opens the books.
inline constexpr int kCipherCompatibility = 3; // SQLCipher 4.x only: 3.x's algorithms (PBKDF2-HMAC-SHA1, HMAC-SHA1)
inline constexpr int kCipherKdfIterations = 64000;
inline constexpr bool kCipherUseHmac = true;
inline constexpr int kCipherPageSize = 8192;

// The pragmas that give a keyed connection's main database the settings, in the order they must run: compatibility
// first, since on 4.x it resets the others (before 4.0 it is unknown, and an unknown pragma does nothing).
QStringList cipherSettingsStatements();

// Runs `work` (an ATTACH) with the library's process-wide defaults set to the book's settings, then puts the
// previous defaults back: SQLCipher reads an attached file at once, with the defaults, before any pragma could
// reach it. One such change at a time in the process.
Status withBookCipherDefaults(Database& db, const std::function<Status()>& work);

// Streams bytes in and out of one blob cell with SQLite's incremental blob I/O.
class BlobHandle {
public:
    BlobHandle() = default;
    BlobHandle(BlobHandle&& other) noexcept;
    BlobHandle& operator=(BlobHandle&& other) noexcept;
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;
    ~BlobHandle();

    static Result<BlobHandle> open(Database& db, const QString& table, const QString& column, qint64 rowId,
                                   bool writable);
    qint64 size() const;
    Status read(char* buffer, int length, qint64 offset);
    Status write(const char* data, int length, qint64 offset);

private:
    explicit BlobHandle(sqlite3_blob* blob) : m_blob(blob) {}
    sqlite3_blob* m_blob = nullptr;
};

} // namespace mb
