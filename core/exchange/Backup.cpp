#include "core/exchange/Backup.h"

#include "core/media/Attachments.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "core/storage/FolderSwap.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/PrivateFiles.h"
#include "core/storage/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <sqlite3.h>

#include <cstdio>

namespace mb {

namespace {

const QString kInfoTable = QStringLiteral("mb_backup_info");
const QString kFileTable = QStringLiteral("mb_backup_file");
constexpr int kPagesPerStep = 1024; // 8 MB between progress reports
constexpr qint64 kFileChunk = 1 << 20;

// A backup, or the book a restore builds from one, under the backup's own password: files apart from the book,
// whose key the session does not hold.
Result<Database> openBackupFile(const QString& path, const QString& password,
                                Database::Mode mode = Database::Mode::OpenExisting)
{
    return Database::open(path, password, mode);
}

QString randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// The files a backup carries, by their path inside the application folder.
QStringList dataFiles(const AppPaths& paths)
{
    QStringList files;
    for (const QString& folder : {paths.musicFolder(), paths.videoFolder()}) {
        const QString prefix = QFileInfo(folder).fileName() + QLatin1Char('/');
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            files << prefix + name;
    }
    if (QFileInfo(paths.introduction()).isFile())
        files << QFileInfo(paths.introduction()).fileName();
    return files;
}

// Only names the book's folder holds: a backup made by hand must not write anywhere else.
bool isDataFile(const AppPaths& paths, const QString& relative)
{
    if (relative == QFileInfo(paths.introduction()).fileName())
        return true;
    const qsizetype slash = relative.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString folder = relative.left(slash);
    return (folder == QFileInfo(paths.musicFolder()).fileName() || folder == QFileInfo(paths.videoFolder()).fileName()) &&
           isBareFileName(relative.mid(slash + 1));
}

Status countRecords(Database& db, const QString& schemaName, BackupContents& contents)
{
    int* targets[] = {&contents.teachers, &contents.classmates, &contents.corners};
    int i = 0;
    for (const TableDef* table : schema::allTables()) {
        Result<qint64> n = db.scalar(QStringLiteral("SELECT count(*) FROM %1.%2").arg(schemaName, quoteIdentifier(table->name)));
        if (!n)
            return n.status();
        *targets[i++] = int(n.value());
    }
    return Status::ok();
}

// The program's own tables, indexes and columns, as a new book has them: what a restore builds and copies into,
// and what a backup is compared with. Made once in a scratch database in memory.
struct OwnSchema {
    QHash<QString, QString> types;          // name -> "table" or "index"
    QHash<QString, QStringList> columns;    // table -> its columns in order
    QSet<QString> withRowIds;               // the book's tables, whose row ids the search keys refer to
    Status made;
};

Status createOwnSchema(Database& db)
{
    for (const TableDef* table : schema::allTables()) {
        if (Status s = db.exec(table->createSql()); !s)
            return s;
    }
    for (const QString& sql : schema::indexSql()) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    if (Status s = ensurePersonKeyStorage(db); !s)
        return s;
    return previews::ensureTable(db);
}

Result<QStringList> tableColumns(Database& db, const QString& schemaName, const QString& table)
{
    Result<Statement> info =
        db.prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schemaName, quoteIdentifier(table)));
    if (!info)
        return info.status();
    QStringList columns;
    if (Status s = info->forEachRow([&] { columns << info->column(1).toString(); }); !s)
        return s;
    return columns;
}

const OwnSchema& ownSchema()
{
    static const OwnSchema own = [] {
        OwnSchema o;
        Result<Database> scratch = Database::openScratch();
        if (!scratch) {
            o.made = scratch.status();
            return o;
        }
        Database& db = scratch.value();
        o.made = createOwnSchema(db);
        Result<Statement> objects = db.prepare(QStringLiteral("SELECT name, type FROM sqlite_master"));
        if (o.made && !objects)
            o.made = objects.status();
        if (o.made) {
            o.made = objects->forEachRow([&] { o.types.insert(objects->column(0).toString(), objects->column(1).toString()); });
        }
        for (auto it = o.types.cbegin(); o.made && it != o.types.cend(); ++it) {
            if (it.value() != QStringLiteral("table"))
                continue;
            Result<QStringList> columns = tableColumns(db, QStringLiteral("main"), it.key());
            if (!columns)
                o.made = columns.status();
            else
                o.columns.insert(it.key(), columns.value());
        }
        for (const TableDef* table : schema::allTables())
            o.withRowIds.insert(table->name);
        return o;
    }();
    return own;
}

// What a backup holds besides the book: its own two tables, and the staging table of earlier versions.
bool isBackupMachinery(const QString& name)
{
    return name == kInfoTable || name == kFileTable || name == QStringLiteral("mb_staged_chunk") ||
           name.startsWith(QStringLiteral("sqlite_"));
}

BackupItem objectItem(const QString& type, const QString& name)
{
    if (type == QStringLiteral("trigger"))
        return {BackupItem::Kind::Trigger, name, {}};
    if (type == QStringLiteral("view"))
        return {BackupItem::Kind::View, name, {}};
    if (type == QStringLiteral("index"))
        return {BackupItem::Kind::Index, name, {}};
    return {BackupItem::Kind::Table, name, {}};
}

// How a backup's tables compare with the program's own: which of the program's tables it has whole (every
// column of the program's, as a table), and what else it holds, which a restore leaves out. Only names and
// types are read: nothing in the backup's schema is ever run.
struct Survey {
    QSet<QString> wholeTables;
    QList<BackupItem> ignored;
};

Result<Survey> surveyBackup(Database& db, const QString& schemaName)
{
    const OwnSchema& own = ownSchema();
    if (!own.made)
        return own.made;
    Result<Statement> objects = db.prepare(
        QStringLiteral("SELECT name, type FROM %1.sqlite_master ORDER BY type = 'table' DESC, rowid").arg(schemaName));
    if (!objects)
        return objects.status();
    QList<std::pair<QString, QString>> found;
    if (Status s = objects->forEachRow([&] { found << std::pair{objects->column(0).toString(), objects->column(1).toString()}; });
        !s)
        return s;
    Survey survey;
    for (const auto& [name, type] : std::as_const(found)) {
        if (isBackupMachinery(name))
            continue;
        if (own.types.value(name) != type) {
            survey.ignored << objectItem(type, name);
            continue;
        }
        if (type != QStringLiteral("table"))
            continue;
        Result<QStringList> columns = tableColumns(db, schemaName, name);
        if (!columns)
            return columns.status();
        const QStringList& wanted = own.columns.value(name);
        bool whole = true;
        for (const QString& column : wanted)
            whole = whole && columns->contains(column);
        for (const QString& column : columns.value()) {
            if (!wanted.contains(column))
                survey.ignored << BackupItem{BackupItem::Kind::Column, column, name};
        }
        if (whole)
            survey.wholeTables.insert(name);
    }
    return survey;
}

// The book's three tables must be there whole; the rest of what the program keeps is made again when missing.
Result<Survey> checkBookTables(Database& db, const QString& schemaName)
{
    Result<Survey> survey = surveyBackup(db, schemaName);
    if (!survey)
        return survey;
    for (const TableDef* table : schema::allTables()) {
        if (!survey->wholeTables.contains(table->name))
            return Status::error(Status::Code::BackupIncomplete, {.name = table->name});
    }
    return survey;
}

void removeDatabaseFile(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// The book's pages through SQLite's backup API: each page is decrypted and encrypted again.
Status copyThroughBackupApi(Database& source, Database& target, qint64 extraBytes, const BackupProgress& progress,
                            qint64* bookBytes)
{
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup)
        return target.lastError();
    Status done = Status::ok();
    for (;;) {
        const int rc = sqlite3_backup_step(backup, kPagesPerStep);
        const qint64 total = qint64(sqlite3_backup_pagecount(backup)) * kCipherPageSize;
        *bookBytes = total;
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            done = sqliteStatus(rc, QString::fromUtf8(sqlite3_errstr(rc)));
            break;
        }
        if (rc != SQLITE_OK)
            sqlite3_sleep(20);
        const qint64 copied = total - qint64(sqlite3_backup_remaining(backup)) * kCipherPageSize;
        if (progress && !progress(copied, total + extraBytes)) {
            done = Status::error(Status::Code::BackupCancelled);
            break;
        }
    }
    const int rc = sqlite3_backup_finish(backup);
    if (done && rc != SQLITE_OK)
        done = sqliteStatus(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    return done;
}

Status writeFailure(const QFile& out)
{
    return Status::error(Status::Code::CannotWrite, {.path = out.fileName(), .reason = out.errorString()});
}

// The book's encrypted pages as they lie, read through SQLite's own handle on the file (opening the file a second
// time and closing it would drop this process's locks on it). The caller holds a read transaction in a rollback
// journal mode, so no writer can change the file meanwhile; the pages need no decrypting, which makes this about
// four times faster than the backup API.
Status copyLockedPages(Database& source, const QString& partial, qint64 extraBytes, const BackupProgress& progress,
                       qint64* bookBytes)
{
    Result<qint64> pages = source.scalar(QStringLiteral("PRAGMA page_count"));
    if (!pages)
        return pages.status();
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(source.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return Status::error(Status::Code::BookFileUnreadable);
    const qint64 total = pages.value() * kCipherPageSize;
    *bookBytes = total;
    QFile out(partial);
    // As private as the book, from its first byte.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return writeFailure(out);
    QByteArray buffer(int(kFileChunk), Qt::Uninitialized);
    for (qint64 offset = 0; offset < total;) {
        const int length = int(std::min<qint64>(kFileChunk, total - offset));
        if (const int rc = file->pMethods->xRead(file, buffer.data(), length, offset); rc != SQLITE_OK)
            return sqliteStatus(rc, {});
        if (out.write(buffer.constData(), length) != length)
            return writeFailure(out);
        offset += length;
        if (progress && !progress(offset, total + extraBytes))
            return Status::error(Status::Code::BackupCancelled);
    }
    if (!out.flush())
        return writeFailure(out);
    out.close();
    return out.error() == QFileDevice::NoError ? Status::ok() : writeFailure(out);
}

// Makes `partial` a copy of the book as of one moment. A read transaction on the book holds every writer off
// until the pages are copied, so the copy never starts over and never mixes two states of the book.
Result<Database> copyBook(const BookSession& session, Database& source, const QString& partial, qint64 extraBytes,
                          const BackupProgress& progress, qint64* bookBytes)
{
    Result<Statement> mode = source.prepare(QStringLiteral("PRAGMA journal_mode"));
    if (!mode)
        return mode.status();
    Result<bool> modeRow = mode->step();
    if (!modeRow)
        return modeRow.status();
    // In WAL mode the newest pages may still be in the log, not in the file: only the backup API sees them.
    const bool rollbackJournal = modeRow.value() && mode->column(0).toString().toLower() != QStringLiteral("wal");
    (void)mode->reset();

    if (Status s = source.exec(QStringLiteral("BEGIN")); !s)
        return s;
    Result<Database> copied = [&]() -> Result<Database> {
        if (Result<qint64> probe = source.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")); !probe)
            return probe.status();
        if (rollbackJournal) {
            if (Status s = copyLockedPages(source, partial, extraBytes, progress, bookBytes); !s)
                return s;
            return session.openWithBookKey(partial, Database::Mode::OpenExisting);
        }
        Result<Database> made = session.openWithBookKey(partial, Database::Mode::Create);
        if (!made)
            return made;
        (void)makePrivate(partial);
        if (Status s = copyThroughBackupApi(source, made.value(), extraBytes, progress, bookBytes); !s)
            return s;
        return made;
    }();
    (void)source.exec(QStringLiteral("COMMIT"));
    return copied;
}

Status storeFile(Database& db, Statement& insert, const QString& relative, const QString& path, qint64* stored)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::CannotRead, {.path = path, .reason = file.errorString()});
    const qint64 size = file.size();
    if (size > std::numeric_limits<int>::max())
        return Status::error(Status::Code::BackupTooLarge, {.path = path});
    (void)insert.reset();
    if (Status s = insert.bind(1, relative); !s)
        return s;
    if (Status s = insert.bind(2, size); !s)
        return s;
    if (Status s = insert.bindZeroBlob(3, size); !s)
        return s;
    if (Status s = insert.run(); !s)
        return s;
    Result<BlobHandle> blob = BlobHandle::open(db, kFileTable, QStringLiteral("data"), db.lastInsertRowId(), true);
    if (!blob)
        return blob.status();
    qint64 offset = 0;
    while (offset < size) {
        const QByteArray chunk = file.read(kFileChunk);
        if (chunk.isEmpty())
            return Status::error(Status::Code::CannotRead, {.path = path, .reason = file.errorString()});
        if (Status s = blob->write(chunk.constData(), int(chunk.size()), offset); !s)
            return s;
        offset += chunk.size();
    }
    *stored += size;
    return Status::ok();
}

Status backupFailed(const Status& why)
{
    return Status::error(Status::Code::BackupNotMade, why);
}

} // namespace

Result<BackupContents> writeBackup(const BookSession& session, const QString& target, const BackupProgress& progress)
{
    const AppPaths& paths = session.paths();
    const QFileInfo targetInfo(target);
    if (targetInfo.absoluteFilePath() == QFileInfo(paths.database()).absoluteFilePath())
        return backupFailed(Status::error(Status::Code::BackupOntoBook));
    if (!targetInfo.absoluteDir().exists())
        return backupFailed(Status::error(Status::Code::FolderMissing, {.path = targetInfo.absolutePath()}));
    const QString partial =
        targetInfo.absolutePath() + QStringLiteral("/.%1.part-%2").arg(targetInfo.fileName(), randomSuffix());

    Result<Database> source = session.openConnection();
    if (!source)
        return backupFailed(source.status());

    const QStringList files = dataFiles(paths);
    qint64 fileBytes = 0;
    for (const QString& relative : files)
        fileBytes += QFileInfo(paths.folder() + QLatin1Char('/') + relative).size();

    BackupContents contents;
    Status written = [&]() -> Status {
        qint64 bookBytes = 0;
        Result<Database> made = copyBook(session, source.value(), partial, fileBytes, progress, &bookBytes);
        if (!made)
            return made.status();
        Database& backup = made.value();
        // The partial file becomes the backup only by the rename after a whole commit; a failure or a kill before
        // leaves it to be removed. A rollback journal would only add writes and a flush to the disk (where the mode
        // cannot change, the journal is merely kept).
        (void)backup.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        return backup.inWriteTransaction([&]() -> Status {
            if (Status s = backup.exec(QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY, value)").arg(kInfoTable)); !s)
                return s;
            if (Status s = backup.exec(QStringLiteral("CREATE TABLE %1 (path TEXT PRIMARY KEY, size INTEGER, data BLOB)").arg(kFileTable)); !s)
                return s;
            Result<Statement> insert = backup.prepare(QStringLiteral("INSERT INTO %1 (path, size, data) VALUES (?, ?, ?)").arg(kFileTable));
            if (!insert)
                return insert.status();
            for (const QString& relative : files) {
                if (Status s = storeFile(backup, insert.value(), relative, paths.folder() + QLatin1Char('/') + relative,
                                         &contents.fileBytes);
                    !s)
                    return s;
                ++contents.files;
                if (progress && !progress(bookBytes + contents.fileBytes, bookBytes + fileBytes))
                    return Status::error(Status::Code::BackupCancelled);
            }
            if (Status s = countRecords(backup, QStringLiteral("main"), contents); !s)
                return s;
            contents.made = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            Result<Statement> info = backup.prepare(QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?)").arg(kInfoTable));
            if (!info)
                return info.status();
            const QList<std::pair<QString, QVariant>> values{
                {QStringLiteral("format"), kBackupFormat},
                {QStringLiteral("version"), kBackupVersion},
                {QStringLiteral("made"), contents.made},
                {QStringLiteral("teachers"), contents.teachers},
                {QStringLiteral("classmates"), contents.classmates},
                {QStringLiteral("corners"), contents.corners},
                {QStringLiteral("files"), contents.files}};
            for (const auto& [key, value] : values) {
                (void)info->reset();
                if (Status s = info->bind(1, key); !s)
                    return s;
                if (Status s = info->bind(2, value); !s)
                    return s;
                if (Status s = info->run(); !s)
                    return s;
            }
            return Status::ok();
        });
    }();
    // The backup file is closed by now; SQLite has flushed it to the disk at its commit.
    if (written && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        written = Status::error(Status::Code::CannotWriteBackup, {.path = target});
    if (!written) {
        removeDatabaseFile(partial);
        return backupFailed(written);
    }
    return contents;
}

namespace {

Result<BackupContents> inspectOpened(const QString& backupPath, const std::function<Result<Database>()>& open,
                                     bool* keyRefused)
{
    if (keyRefused)
        *keyRefused = false;
    const QFileInfo info(backupPath);
    if (!info.isFile())
        return Status::error(Status::Code::BackupMissing, {.path = backupPath});
    // A SQLCipher file is a whole number of pages: anything else was cut short (a full disk, a broken copy).
    if (info.size() < kCipherPageSize || info.size() % kCipherPageSize != 0) {
        return Status::error(Status::Code::BackupTruncated, {.name = info.fileName()});
    }
    Result<Database> opened = open();
    if (!opened) {
        if (opened.code() != Status::Code::KeyRefused)
            return Status::error(Status::Code::BackupCannotOpen, opened.status());
        if (keyRefused)
            *keyRefused = true;
        return Status::error(Status::Code::BackupKeyRefused, {.name = info.fileName()});
    }
    Database& db = opened.value();
    Result<Statement> marker = db.prepare(QStringLiteral("SELECT key, value FROM %1").arg(kInfoTable));
    if (!marker)
        return Status::error(Status::Code::NotABackup, {.name = info.fileName()});
    QHash<QString, QVariant> values;
    for (;;) {
        Result<bool> row = marker->step();
        if (!row)
            return Status::error(Status::Code::BackupDamaged, row.status());
        if (!row.value())
            break;
        values.insert(marker->column(0).toString(), marker->column(1));
    }
    if (values.value(QStringLiteral("format")).toString() != kBackupFormat)
        return Status::error(Status::Code::NotABackup, {.name = info.fileName()});
    if (values.value(QStringLiteral("version")).toInt() > kBackupVersion)
        return Status::error(Status::Code::BackupTooNew);

    Result<Statement> check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    if (!check)
        return Status::error(Status::Code::BackupDamaged, check.status());
    Result<bool> first = check->step();
    if (!first || !first.value() || check->column(0).toString() != QStringLiteral("ok"))
        return Status::error(Status::Code::BackupFailsCheck);
    (void)check->reset();
    Result<Survey> survey = checkBookTables(db, QStringLiteral("main"));
    if (!survey)
        return survey.status();

    BackupContents contents;
    contents.ignored = survey->ignored;
    contents.made = values.value(QStringLiteral("made")).toString();
    if (Status s = countRecords(db, QStringLiteral("main"), contents); !s)
        return s;
    Result<qint64> files = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(kFileTable));
    Result<qint64> bytes = db.scalar(QStringLiteral("SELECT total(size) FROM %1").arg(kFileTable));
    if (!files || !bytes)
        return Status::error(Status::Code::BackupNoFileTable);
    contents.files = int(files.value());
    contents.fileBytes = bytes.value();
    return contents;
}

} // namespace

Result<BackupContents> inspectBackup(const QString& backupPath, const QString& password, bool* keyRefused)
{
    return inspectOpened(backupPath, [&] { return openBackupFile(backupPath, password); }, keyRefused);
}

Result<BackupContents> inspectBackup(const BookSession& session, const QString& backupPath, bool* keyRefused)
{
    return inspectOpened(
        backupPath, [&] { return session.openWithBookKey(backupPath, Database::Mode::OpenExisting); }, keyRefused);
}

namespace {

// Attaches the backup as `b`. The key is bound, never part of the SQL text. SQLCipher reads the attached file at
// once with its process-wide defaults, so the book's settings are the defaults for the attach.
Status attachBackup(Database& db, const BookSession* session, const QString& backupPath,
                    const std::optional<QString>& password)
{
    return withBookCipherDefaults(db, [&]() -> Status {
        if (!password)
            return session->attachWithBookKey(db, backupPath, QStringLiteral("b"));
        Result<Statement> attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS b KEY ?"));
        if (!attach)
            return attach.status();
        if (Status s = attach->bind(1, backupPath); !s)
            return s;
        if (Status s = attach->bind(2, *password); !s)
            return s;
        return attach->run();
    });
}

// Builds the program's own tables and indexes in the new book and copies into them, by name and through
// statements of the program's own, the known columns of the tables the backup has whole (the book's tables with
// their row ids, which the search keys refer to). What the survey left out is not copied.
Status copyBookTables(Database& db, const Survey& survey)
{
    if (Status s = createOwnSchema(db); !s)
        return s;
    const OwnSchema& own = ownSchema();
    for (auto it = own.columns.cbegin(); it != own.columns.cend(); ++it) {
        if (!survey.wholeTables.contains(it.key()))
            continue;
        QStringList columns;
        for (const QString& column : it.value())
            columns << quoteIdentifier(column);
        if (own.withRowIds.contains(it.key()))
            columns.prepend(QStringLiteral("rowid"));
        const QString list = columns.join(QStringLiteral(", "));
        if (Status s = db.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM b.%1").arg(quoteIdentifier(it.key()), list));
            !s)
            return s;
    }
    return Status::ok();
}

Status unpackFiles(Database& db, const AppPaths& staged, const BackupProgress& progress, qint64 total, int* count)
{
    Result<Statement> list = db.prepare(QStringLiteral("SELECT rowid, path, size FROM b.mb_backup_file ORDER BY rowid"));
    if (!list)
        return list.status();
    qint64 done = 0;
    for (;;) {
        Result<bool> row = list->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        const qint64 rowId = list->columnInt64(0);
        const QString relative = list->column(1).toString();
        if (!isDataFile(staged, relative))
            return Status::error(Status::Code::BackupForeignFile, {.name = relative});
        sqlite3_blob* raw = nullptr;
        if (sqlite3_blob_open(db.handle(), "b", "mb_backup_file", "data", rowId, 0, &raw) != SQLITE_OK) {
            sqlite3_blob_close(raw);
            return db.lastError();
        }
        const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> blob(raw, sqlite3_blob_close);
        const int size = sqlite3_blob_bytes(raw);
        QFile out(staged.folder() + QLatin1Char('/') + relative);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return writeFailure(out);
        QByteArray chunk;
        for (int offset = 0; offset < size;) {
            const int length = int(std::min<qint64>(kFileChunk, size - offset));
            chunk.resize(length);
            if (const int rc = sqlite3_blob_read(raw, chunk.data(), length, offset); rc != SQLITE_OK)
                return sqliteStatus(rc, {});
            if (out.write(chunk) != length)
                return writeFailure(out);
            offset += length;
        }
        if (!out.flush())
            return writeFailure(out);
        out.close();
        if (out.error() != QFileDevice::NoError)
            return writeFailure(out);
        done += size;
        ++*count;
        if (progress && !progress(done, total))
            return Status::error(Status::Code::RestoreCancelled);
    }
    return Status::ok();
}

// The data a restore replaces, by name inside the application folder.
QStringList replacedNames(const AppPaths& paths)
{
    return {QFileInfo(paths.database()).fileName(), QFileInfo(paths.database()).fileName() + QStringLiteral("-journal"),
            QFileInfo(paths.musicFolder()).fileName(), QFileInfo(paths.videoFolder()).fileName(),
            QFileInfo(paths.introduction()).fileName()};
}

// The book a restore builds, under the backup's password, or the book's own key when the backup has it (only with
// a session, which holds that key).
Result<Database> openRestored(const BookSession* session, const QString& path, const std::optional<QString>& password,
                              Database::Mode mode = Database::Mode::OpenExisting)
{
    return password ? openBackupFile(path, *password, mode) : session->openWithBookKey(path, mode);
}

Status checkRestoredBook(const BookSession* session, const QString& path, const std::optional<QString>& password)
{
    Result<Database> reopened = openRestored(session, path, password);
    if (!reopened)
        return reopened.status();
    Result<Survey> survey = checkBookTables(reopened.value(), QStringLiteral("main"));
    return survey ? Status::ok() : survey.status();
}

// `release` runs the swap with the book's file let go (the session's write connection closed) and answers how the
// book opened again afterwards.
using ReleaseForSwap = std::function<Status(const std::function<Status()>& swap)>;

Result<BackupContents> restoreInto(const AppPaths& paths, const BookSession* session, const QString& backupPath,
                                   const std::optional<QString>& password, const std::function<void()>& closeConnections,
                                   const ReleaseForSwap& release, const BackupProgress& progress, const SwapStep& step)
{
    Result<BackupContents> checked =
        password ? inspectBackup(backupPath, *password) : inspectBackup(*session, backupPath);
    if (!checked)
        return checked.status();

    auto failed = [](const Status& why) { return Status::error(Status::Code::RestoreNotMade, why); };
    const QString stagingFolder = paths.folder() + QLatin1Char('/') + kSwapFolderPrefix + randomSuffix();
    const AppPaths staged(stagingFolder);
    if (!QDir().mkpath(staged.musicFolder()) || !QDir().mkpath(staged.videoFolder()))
        return failed(Status::error(Status::Code::CannotCreateTempFolder, {.path = paths.folder()}));
    auto dropStaging = [&] { QDir(stagingFolder).removeRecursively(); };

    BackupContents contents = checked.value();
    contents.files = 0;
    Status unpacked = [&]() -> Status {
        Result<Database> made = openRestored(session, staged.database(), password, Database::Mode::Create);
        if (!made)
            return made.status();
        Database& db = made.value();
        (void)makePrivate(staged.database());
        if (Status s = attachBackup(db, session, backupPath, password); !s)
            return s;
        Result<Survey> survey = checkBookTables(db, QStringLiteral("b"));
        if (!survey)
            return survey.status();
        contents.ignored = survey->ignored;
        if (Status s = db.inWriteTransaction([&] { return copyBookTables(db, survey.value()); }); !s)
            return s;
        if (progress && !progress(0, contents.fileBytes))
            return Status::error(Status::Code::RestoreCancelled);
        if (Status s = unpackFiles(db, staged, progress, contents.fileBytes, &contents.files); !s)
            return s;
        return db.exec(QStringLiteral("DETACH DATABASE b"));
    }();
    // The unpacked book must open as the program will open it.
    if (unpacked)
        unpacked = checkRestoredBook(session, staged.database(), password);
    if (step)
        step(QStringLiteral("unpacked"));
    if (!unpacked) {
        dropStaging();
        return failed(unpacked);
    }
    makeBookPrivate(staged);

    if (closeConnections)
        closeConnections();
    bool oldBack = true;
    Status placed = Status::error(Status::Code::DatabaseClosed);
    const Status reopened = release([&] {
        placed = swapIntoFolder({paths.folder(), stagingFolder, replacedNames(paths),
                                 [&] { return checkRestoredBook(session, paths.database(), password); }, step},
                                &oldBack);
        return placed;
    });
    if (!placed && !oldBack)
        return Status::error(Status::Code::RestoreFailed, placed);
    dropStaging();
    if (!placed)
        return failed(placed);
    (void)writeDatabaseFlag(paths.flagFile(), kFlagBookMade);
    if (!reopened)
        return Status::error(Status::Code::RestoredButClosed, reopened);
    return contents;
}

} // namespace

Result<BackupContents> restoreBackup(BookSession& session, const QString& backupPath,
                                     const std::optional<QString>& password,
                                     const std::function<void()>& closeConnections, const BackupProgress& progress,
                                     const SwapStep& step)
{
    // The session lets the file go for the swap and opens the book in place afterwards, with the backup's key
    // when the restored book is there.
    return restoreInto(
        session.paths(), &session, backupPath, password, closeConnections,
        [&](const std::function<Status()>& swap) { return session.withBookReleased(swap, password); }, progress, step);
}

Result<BackupContents> restoreBackupWithoutSession(const AppPaths& paths, const QString& backupPath,
                                                   const QString& password, const BackupProgress& progress,
                                                   const SwapStep& step)
{
    // Nothing holds the book open: the swap runs as it is, and the book is opened later by the session that
    // starts with `password`.
    auto swapAsItIs = [](const std::function<Status()>& swap) {
        (void)swap();
        return Status::ok();
    };
    return restoreInto(paths, nullptr, backupPath, password, {}, swapAsItIs, progress, step);
}

} // namespace mb
