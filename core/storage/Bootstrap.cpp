#include "core/storage/Bootstrap.h"

#include "core/storage/Database.h"
#include "core/storage/FolderSwap.h"
#include "core/storage/PrivateFiles.h"
#include "core/storage/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace mb {

namespace {

qint16 decodeFlag(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return 0;
    const auto lo = quint16(quint8(bytes[0]));
    const auto hi = quint16(quint8(bytes[1]));
    return qint16(quint16(lo | (hi << 8)));
}

Status openFlag(QFile& flag)
{
    if (!flag.open(QIODevice::ReadWrite))
        return Status::error(Status::Code::FlagFileCannotOpen, {.path = flag.fileName(), .reason = flag.errorString()});
    return Status::ok();
}

Status writeFlag(QFile& flag, qint16 value)
{
    const char bytes[2] = {char(quint16(value) & 0xff), char((quint16(value) >> 8) & 0xff)};
    if (!flag.seek(0) || flag.write(bytes, 2) != 2 || !flag.flush())
        return Status::error(Status::Code::FlagFileCannotWrite, {.path = flag.fileName(), .reason = flag.errorString()});
    return Status::ok();
}

Status makeFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Status::ok(); // left over from an initialisation that could not remove it
    if (info.exists())
        return Status::error(Status::Code::FolderBlockedByFile, {.path = path});
    if (!QDir().mkdir(path))
        return Status::error(Status::Code::CannotCreateFolder, {.path = path});
    return Status::ok();
}

Status createTables(Database& db)
{
    QStringList statements;
    for (const TableDef* table : schema::allTables())
        statements << table->createSql();
    statements << schema::indexSql();
    return db.inWriteTransaction([&]() -> Status {
        for (const QString& sql : std::as_const(statements)) {
            if (Status s = db.exec(sql); !s)
                return s;
        }
        return Status::ok();
    });
}

QString journalOf(const QString& dbPath)
{
    return dbPath + QStringLiteral("-journal");
}

// The book is made whole under another name and only then renamed into place: a start that ends half-way leaves
// at most that other file, which the next start throws away and makes again.
Status makeBook(const QString& dbPath, QByteArrayView key)
{
    const QString partial = dbPath + QStringLiteral(".new");
    QFile::remove(partial);
    QFile::remove(journalOf(partial));
    Status created;
    {
        Result<Database> db = Database::openWithKey(partial, key, Database::Mode::Create);
        created = db ? createTables(db.value()) : db.status();
    }
    if (created && !QFile::rename(partial, dbPath))
        created = Status::error(Status::Code::CannotRename, {.path = partial, .other = dbPath});
    if (!created) {
        QFile::remove(partial);
        QFile::remove(journalOf(partial));
        return Status::error(Status::Code::CannotCreateDatabase, {.path = dbPath}, created);
    }
    syncFolder(QFileInfo(dbPath).absolutePath());
    return Status::ok();
}

// A book file with neither a table nor a row in it (what a start that ended while making it may have left: an
// empty file, perhaps with its journal) holds nothing to protect. Opening it also rolls back a journal left hot.
bool isBlankBook(const QString& path, QByteArrayView key)
{
    Result<Database> db = Database::openWithKey(path, key, Database::Mode::Create);
    if (!db)
        return false;
    Result<Statement> objects = db->prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!objects)
        return false;
    Result<bool> row = objects->step();
    return row && row.value() && objects->columnInt64(0) == 0;
}

// An existing book is kept only when it opens with the password and has the three tables.
Status checkExistingDatabase(const QString& path, QByteArrayView key)
{
    Result<Database> db = Database::openWithKey(path, key);
    if (!db)
        return db.status();
    for (const TableDef* table : schema::allTables()) {
        Result<Statement> stmt = db->prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(table->name)));
        if (!stmt)
            return Status::error(Status::Code::TableMissing, {.name = table->name, .path = path});
        if (stmt->columnCount() != table->columns.size())
            return Status::error(Status::Code::TableMalformed, {.name = table->name, .path = path});
    }
    for (const QString& sql : schema::indexSql())
        (void)db->exec(sql); // a book kept without them is only slower to search
    return Status::ok();
}

} // namespace

namespace {
Status makeOrCheckBook(const AppPaths& paths, QByteArrayView key);
} // namespace

qint16 readDatabaseFlag(const QString& flagFile)
{
    QFile file(flagFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return decodeFlag(file.read(2));
}

Status writeDatabaseFlag(const QString& flagFile, qint16 value)
{
    QFile flag(flagFile);
    if (Status s = openFlag(flag); !s)
        return s;
    return writeFlag(flag, value);
}

Status bootstrapStorage(const AppPaths& paths, const QString& password)
{
    const QByteArray key = password.toUtf8();
    return bootstrapBook(paths, key);
}

Status bootstrapBook(const AppPaths& paths, QByteArrayView key)
{
    // A restore that was killed half-way is settled before anything looks at the book.
    if (Result<bool> settled = settleFolderSwap(paths.folder()); !settled)
        return settled.status();
    const Status done = makeOrCheckBook(paths, key);
    makeBookPrivate(paths);
    return done;
}

namespace {

Status makeOrCheckBook(const AppPaths& paths, QByteArrayView key)
{
    QFile flag(paths.flagFile());
    if (Status s = openFlag(flag); !s)
        return s;
    const qint16 value = decodeFlag(flag.read(2));
    if (value == kFlagWipeIncomplete) {
        return Status::error(Status::Code::InitialisationUnfinished, {.path = paths.folder()});
    }
    // A book already made is opened by its session, which sweeps what an earlier version left: opening it here
    // too would derive its key twice, the larger part of the start.
    if (value != kFlagBookToMake)
        return Status::ok();

    const QString dbPath = paths.database();
    if (QFileInfo::exists(dbPath) && isBlankBook(dbPath, key)) {
        if (!QFile::remove(dbPath))
            return Status::error(Status::Code::CannotRemoveEmptyDatabase, {.path = dbPath});
        QFile::remove(journalOf(dbPath));
    }
    if (QFileInfo::exists(dbPath)) {
        // Never overwrite a book that is already there; adopt it only when it is sound.
        if (Status s = checkExistingDatabase(dbPath, key); !s)
            return Status::error(Status::Code::BookKeptUnchanged, s);
    } else if (Status s = makeBook(dbPath, key); !s) {
        return s;
    }

    // The folders before the flag: once the flag says the book is made, everything it needs is there.
    if (Status s = makeFolder(paths.musicFolder()); !s)
        return s;
    if (Status s = makeFolder(paths.videoFolder()); !s)
        return s;
    return writeFlag(flag, kFlagBookMade);
}

} // namespace

} // namespace mb
