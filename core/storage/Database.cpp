/*
 * Wraps the SQLite and SQLCipher C interfaces in Database, Statement and BlobHandle. Each owns one
 * handle, frees it in its destructor and hands it over on a move, leaving the source empty.
 * Database::openWithKey opens a file, sets the key and the cipher settings, then proves the key
 * with a first read. prepare() makes Statements and BlobHandle::open reads or writes one blob in
 * place. Every result code becomes a Status through sqliteStatus, and withBookCipherDefaults
 * briefly sets SQLCipher's defaults around a piece of work.
 */
#include "core/storage/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <sqlite3.h>

namespace mb {

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// Without a connection there is no message, so the detail is empty.
Status errorOf(sqlite3* db, int code)
{
    return sqliteStatus(code, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString());
}

Status errorOfStmt(sqlite3_stmt* stmt, int code)
{
    return errorOf(stmt ? sqlite3_db_handle(stmt) : nullptr, code);
}

// A result code as a Status; the connection, when there is one, adds SQLite's own detail to unknown errors.
Status checked(int code, sqlite3* db = nullptr)
{
    return code == SQLITE_OK ? Status::ok() : errorOf(db, code);
}

Status checked(int code, sqlite3_stmt* stmt)
{
    return code == SQLITE_OK ? Status::ok() : errorOfStmt(stmt, code);
}

} // namespace

QStringList cipherSettingsStatements()
{
    // openWithKey runs these after sqlite3_key and before the first read. Every connection states
    // the same settings, so each derives the same key from the same password.
    return {
        QStringLiteral("PRAGMA cipher_compatibility = %1").arg(kCipherCompatibility),
        QStringLiteral("PRAGMA kdf_iter = %1").arg(kCipherKdfIterations),
        QStringLiteral("PRAGMA cipher_use_hmac = %1").arg(onOff(kCipherUseHmac)),
        QStringLiteral("PRAGMA cipher_page_size = %1").arg(kCipherPageSize),
    };
}

Status withBookCipherDefaults(Database& db, const std::function<Status()>& work)
{
    static QMutex changing;
    QMutexLocker lock(&changing);
    // The defaults this library has and answers for (4.x also has the algorithms); each is put back as it was.
    // Compatibility is not read back: on 4.x it only sets the others, which come back one by one.
    static const QStringList kRestored = {
        QStringLiteral("cipher_default_kdf_algorithm"), QStringLiteral("cipher_default_hmac_algorithm"),
        QStringLiteral("cipher_default_kdf_iter"), QStringLiteral("cipher_default_use_hmac"),
        QStringLiteral("cipher_default_page_size")};
    static const QRegularExpression plainValue(QStringLiteral("^[A-Za-z0-9_]+$"));
    QList<std::pair<QString, QString>> previous;
    for (const QString& name : kRestored) {
        Result<Statement> read = db.prepare(QStringLiteral("PRAGMA %1").arg(name));
        if (!read)
            return read.status();
        Result<bool> row = read->step();
        if (!row)
            return row.status();
        const QString value = row.value() ? read->column(0).toString() : QString();
        if (plainValue.match(value).hasMatch())
            previous.append({name, value});
    }
    const QStringList ours = {
        QStringLiteral("PRAGMA cipher_default_compatibility = %1").arg(kCipherCompatibility),
        QStringLiteral("PRAGMA cipher_default_kdf_iter = %1").arg(kCipherKdfIterations),
        QStringLiteral("PRAGMA cipher_default_use_hmac = %1").arg(onOff(kCipherUseHmac)),
        QStringLiteral("PRAGMA cipher_default_page_size = %1").arg(kCipherPageSize),
    };
    Status done = Status::ok();
    // The first setting that fails skips the rest, and the work then does not run.
    for (const QString& sql : ours) {
        if (done)
            done = db.exec(sql);
    }
    if (done)
        done = work();
    Status restored = Status::ok();
    // The old values are put back whether or not the work succeeded. Only the first failure to
    // restore is kept.
    for (const auto& [name, value] : previous) {
        if (Status s = db.exec(QStringLiteral("PRAGMA %1 = %2").arg(name, value)); !s && restored)
            restored = s;
    }
    // A failure of the settings or the work wins over a failure to restore.
    return done ? restored : done;
}

Status sqliteStatus(int code, const QString& detail, const QString& path)
{
    using Code = Status::Code;
    const auto error = [&](Code c) { return Status::error(c, {.path = path}); };
    // The low byte is the primary result code, so an extended code such as SQLITE_IOERR_READ maps
    // as SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return error(Code::DatabaseDiskFull);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return error(Code::DatabaseReadOnly);
    case SQLITE_CANTOPEN:
        return error(Code::DatabaseCannotOpen);
    // Under SQLCipher, a wrong key makes the file read as no database.
    case SQLITE_NOTADB:
        return error(Code::KeyRefused);
    case SQLITE_CORRUPT:
        return error(Code::DatabaseDamaged);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return error(Code::DatabaseBusy);
    case SQLITE_IOERR:
        return error(Code::DatabaseIoError);
    case SQLITE_NOMEM:
        return error(Code::OutOfMemory);
    default:
        // Codes without a message of their own keep the full code and SQLite's text.
        return Status::error(Code::DatabaseEngine, {.path = path, .reason = detail, .number = code});
    }
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Statement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The statement this one held is finalized before it takes the other's. Finalizing a null
        // statement does nothing.
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Status Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    // An invalid or null QVariant binds SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.metaType().id()) {
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes before it returns, so the local array
            // may go at once.
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        // A bool binds as the integer 0 or 1.
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QString: {
            // The string itself, without the conversion machinery of toString(): an import binds a hundred
            // thousand of them.
            const QByteArray text = static_cast<const QString*>(value.constData())->toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        default: {
            // Any other type binds as its toString() text. A QDate, for example, binds as ISO
            // text.
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    return checked(rc, m_stmt);
}

Status Statement::bindAll(const QList<QVariant>& values, int first)
{
    for (int i = 0; i < values.size(); ++i) {
        // The first failure stops binding. The parameters already bound stay bound.
        if (Status s = bind(first + i, values[i]); !s)
            return s;
    }
    return Status::ok();
}

Status Statement::bindZeroBlob(int index, qint64 size)
{
    // A negative size binds a zero-length blob. The zeroblob reserves the room that
    // BlobHandle::write fills later, since a blob write cannot grow a value.
    return checked(sqlite3_bind_zeroblob64(m_stmt, index, sqlite3_uint64(qMax<qint64>(size, 0))), m_stmt);
}

Status Statement::bindUnowned(int index, QByteArrayView utf8)
{
    // SQLITE_STATIC keeps the pointer without a copy. The bytes must live unchanged until the
    // statement is reset, bound again or finalized, which is the caller's duty (attachWithBookKey
    // holds its lock through run()).
    return checked(sqlite3_bind_text64(m_stmt, index, utf8.data(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                                       SQLITE_UTF8),
                   m_stmt);
}

Result<bool> Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The status is taken before the reset, so the message describes the failed step. The reset
    // lets the statement run again.
    const Status failure = errorOfStmt(m_stmt, rc);
    sqlite3_reset(m_stmt);
    return failure;
}

Status Statement::reset()
{
    // Always reports success. All parameters read NULL afterwards.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return Status::ok();
}

Status Statement::run()
{
    // Runs the statement to its end and ignores every row.
    return forEachRow([] {});
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QVariant Statement::column(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(m_stmt, index);
        // The size is read after the pointer, so any conversion made by the first call is counted.
        const int size = sqlite3_column_bytes(m_stmt, index);
        return QVariant(QByteArray(static_cast<const char*>(data), size));
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        const int size = sqlite3_column_bytes(m_stmt, index);
        return QVariant(QString::fromUtf8(text, size));
    }
    }
}

// Holds the connection's own mutex for the life of the lock, so a row can be read through cell()
// without another thread using the connection between the columns.
Statement::RowLock::RowLock(const Statement& stmt) : mutex(sqlite3_db_mutex(sqlite3_db_handle(stmt.m_stmt)))
{
    sqlite3_mutex_enter(static_cast<sqlite3_mutex*>(mutex));
}

Statement::RowLock::~RowLock()
{
    sqlite3_mutex_leave(static_cast<sqlite3_mutex*>(mutex));
}

Statement::Cell Statement::cell(int index) const
{
    // The column's value is read as the column readers read it, without their locking: readRow() holds the lock.
    sqlite3_value* value = sqlite3_column_value(m_stmt, index);
    // A NULL column leaves the cell as it was constructed.
    Cell cell;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        cell.kind = Cell::Kind::Integer;
        cell.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        cell.kind = Cell::Kind::Float;
        cell.real = sqlite3_value_double(value);
        break;
    case SQLITE_BLOB: {
        cell.kind = Cell::Kind::Blob;
        const void* data = sqlite3_value_blob(value);
        // The view points into SQLite's memory. It is valid only until the next step, reset or
        // finalize of this statement.
        cell.bytes = QByteArrayView(static_cast<const char*>(data), sqlite3_value_bytes(value));
        break;
    }
    default: {
        cell.kind = Cell::Kind::Text;
        const unsigned char* text = sqlite3_value_text(value);
        // A null text pointer gives an empty view rather than one over null data.
        cell.bytes = QByteArrayView(reinterpret_cast<const char*>(text), text ? sqlite3_value_bytes(value) : 0);
        break;
    }
    }
    return cell;
}

qint64 Statement::columnInt64(int index) const
{
    // A NULL column reads 0.
    return sqlite3_column_int64(m_stmt, index);
}

bool Statement::columnIsNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

QStringView Statement::columnText(int index) const
{
    const void* text = sqlite3_column_text16(m_stmt, index);
    const int bytes = sqlite3_column_bytes16(m_stmt, index);
    // The byte count halved is the number of UTF-16 units. The view, too, lasts only until the
    // next step.
    return text ? QStringView(static_cast<const char16_t*>(text), bytes / 2) : QStringView();
}

QByteArrayView Statement::columnBytes(int index) const
{
    const void* data = sqlite3_column_blob(m_stmt, index);
    const int bytes = sqlite3_column_bytes(m_stmt, index);
    // An empty blob has no data pointer and gives an empty view.
    return data ? QByteArrayView(static_cast<const char*>(data), bytes) : QByteArrayView();
}

// ---------------------------------------------------------------- Database

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)),
      m_unfinished(std::exchange(other.m_unfinished, false))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        // The connection this object held is closed before it takes the other's. Closing a null
        // handle does nothing.
        sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_unfinished = std::exchange(other.m_unfinished, false);
    }
    return *this;
}

Database::~Database()
{
    // close_v2 defers the real close while statements or blob handles of this connection are still
    // open.
    sqlite3_close_v2(m_db);
}

Result<Database> Database::openWithKey(const QString& path, QByteArrayView key, Mode mode)
{
    const QFileInfo info(path);
    // Checked here so that a missing file or a folder gets a code of its own instead of SQLite's
    // cannot-open.
    if (mode == Mode::OpenExisting && !info.exists())
        return Status::error(Status::Code::DatabaseMissing, {.path = path});
    if (mode == Mode::OpenExisting && info.isDir())
        return Status::error(Status::Code::DatabaseIsFolder, {.path = path});

    // Opens the file with this key and checks that the key fits: the key is only checked by the first read.
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // The handle is owned at once, so it is closed on every return below, even when the open
    // failed.
    Database db(raw, path);
    if (rc != SQLITE_OK)
        return sqliteStatus(rc, raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString(), path);
    // Before the first read: another connection may be committing right now (a view's previews are stored
    // from a thread of their own).
    sqlite3_busy_timeout(raw, 2000);
    if (sqlite3_key(raw, key.constData(), int(key.size())) != SQLITE_OK)
        return Status::error(Status::Code::CannotSetKey, {.path = path});
    // The settings follow the key and come before any read, which would otherwise derive the key
    // with other settings.
    for (const QString& sql : cipherSettingsStatements()) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    Result<Statement> probe = db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    Result<bool> probed = probe ? probe->step() : Result<bool>(probe.status());
    Status checked = probed ? Status::ok() : probed.status();
    if (!checked) {
        const int code = sqlite3_errcode(raw);
        if ((code & 0xff) == SQLITE_NOTADB) {
            // A file shorter than one cipher page cannot hold a book, so it is reported as too
            // short rather than as a wrong key. An empty file is no error here: it reads as blank
            // below.
            if (info.size() < kCipherPageSize)
                return Status::error(Status::Code::DatabaseTooShort, {.path = path});
            return Status::error(Status::Code::KeyRefused, {.path = path});
        }
        // Any other failure keeps its code, with the path added to its details.
        Status::Details details = checked.details();
        details.path = path;
        return Status::error(checked.code(), details);
    }
    // An empty file opens as a book without tables; every read would then fail with "no such table".
    const bool blank = probed.value() && probe->columnInt64(0) == 0;
    // The probe is finalized before the connection is returned, so the caller gets one with no
    // statement open.
    probe = Statement();
    // Only Mode::Create accepts a blank file, as making a book or testing for a blank one needs.
    if (mode == Mode::OpenExisting && blank)
        return Status::error(Status::Code::DatabaseEmpty, {.path = path});
    return Result<Database>(std::move(db));
}

Result<Database> Database::open(const QString& path, const QString& password, Mode mode)
{
    const QByteArray key = password.toUtf8();
    return openWithKey(path, key, mode);
}

Result<Database> Database::openScratch()
{
    sqlite3* raw = nullptr;
    // An in-memory database with no key and no cipher settings.
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(raw, QStringLiteral(":memory:"));
    if (rc != SQLITE_OK)
        return errorOf(raw, rc);
    return Result<Database>(std::move(db));
}

Status Database::exec(const QString& sql)
{
    char* error = nullptr;
    // Runs every statement in the text. The error text is freed, and the status takes its message
    // from the connection.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    sqlite3_free(error);
    return checked(rc, m_db);
}

Result<Statement> Database::prepare(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is prepared; any rest is ignored.
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return errorOf(m_db, rc);
    }
    return Result<Statement>(Statement(stmt));
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

bool Database::inTransaction() const
{
    // A connection outside autocommit has a transaction open. A moved-from object has none.
    return m_db && !sqlite3_get_autocommit(m_db);
}

Status Database::inWriteTransaction(const std::function<Status()>& work)
{
    // A failed write may have rolled the transaction back already (a full disk does), or a rollback may itself
    // have failed: the connection's own state says which. A transaction this class began and could not end is
    // ended before the next one, or every later BEGIN would fail.
    if (m_unfinished && inTransaction())
        (void)exec(QStringLiteral("ROLLBACK"));
    m_unfinished = false;
    // The book stays locked only while one write runs: a refused or failed write gives the lock up at once, so
    // the other views never wait for an edit that is still open here.
    if (Status s = exec(QStringLiteral("BEGIN IMMEDIATE")); !s)
        return s;
    Status done = work();
    if (done)
        done = exec(QStringLiteral("COMMIT"));
    if (!done && inTransaction())
        (void)exec(QStringLiteral("ROLLBACK"));
    // Set only when the transaction could not be ended. The next call then rolls it back before it
    // begins.
    m_unfinished = !done && inTransaction();
    return done;
}

Result<bool> Database::hasTable(const QString& name)
{
    Result<Statement> stmt = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    if (!stmt)
        return stmt.status();
    if (Status s = stmt->bind(1, name); !s)
        return s;
    // True when a row comes back, that is, when the table exists.
    return stmt->step();
}

Result<qint64> Database::scalar(const QString& sql)
{
    Result<Statement> stmt = prepare(sql);
    if (!stmt)
        return stmt.status();
    Result<bool> row = stmt->step();
    if (!row)
        return row.status();
    // No row gives 0, and so does a NULL first column.
    return row.value() ? stmt->columnInt64(0) : qint64(0);
}

Status Database::lastError() const
{
    return errorOf(m_db, sqlite3_errcode(m_db));
}

int Database::lastErrorCode() const
{
    return sqlite3_errcode(m_db);
}

// ---------------------------------------------------------------- BlobHandle

BlobHandle::BlobHandle(BlobHandle&& other) noexcept : m_blob(std::exchange(other.m_blob, nullptr)) {}

BlobHandle& BlobHandle::operator=(BlobHandle&& other) noexcept
{
    if (this != &other) {
        sqlite3_blob_close(m_blob);
        m_blob = std::exchange(other.m_blob, nullptr);
    }
    return *this;
}

BlobHandle::~BlobHandle()
{
    sqlite3_blob_close(m_blob);
}

Result<BlobHandle> BlobHandle::open(Database& db, const QString& table, const QString& column, qint64 rowId,
                                    bool writable)
{
    sqlite3_blob* blob = nullptr;
    // Only the "main" schema is opened, so a blob in an attached database is not reached this way.
    const int rc = sqlite3_blob_open(db.handle(), "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                     rowId, writable ? 1 : 0, &blob);
    if (rc != SQLITE_OK) {
        // The error comes from the connection, which holds the message of the failed open.
        sqlite3_blob_close(blob);
        return db.lastError();
    }
    return Result<BlobHandle>(BlobHandle(blob));
}

qint64 BlobHandle::size() const
{
    return sqlite3_blob_bytes(m_blob);
}

Status BlobHandle::read(char* buffer, int length, qint64 offset)
{
    return checked(sqlite3_blob_read(m_blob, buffer, length, int(offset)));
}

Status BlobHandle::write(const char* data, int length, qint64 offset)
{
    // A write cannot change the blob's size: a write past its end fails, so the room must be
    // reserved with bindZeroBlob.
    return checked(sqlite3_blob_write(m_blob, data, length, int(offset)));
}

} // namespace mb
