/*
 * Tests backupOf, inspectBackup, restoreOver and the recovery of a killed restore against
 * TestBooks filled with teachers, classmates, a school text, a photo, media files and an
 * introduction. A Snapshot holds everything a restore must give back. A good restore must equal
 * the snapshot taken at backup time. Any refused, failed or killed restore must equal the snapshot
 * taken before it. Full disks and kills run the exchange child program in a process of its own, so
 * the limit or the kill never touches the test process. Hostile backups are real backups edited
 * afterwards through the database layer.
 */
#include "SessionBackups.h"
#include "Jpeg.h"
#include "TestBook.h"
#include "TestFiles.h"

#include "core/exchange/Backup.h"
#include "gui/text/Messages.h"
#include "core/storage/BookSession.h"
#include "core/media/Attachments.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/FolderSwap.h"

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using namespace mb;

namespace {

// A second password, under which a backup is made that the default password cannot open.
const QString kOther = QStringLiteral("另一个密码");

// What a restore must give back or, when it fails, leave as it was.
struct Snapshot {
    // The column values in row order, so an added, removed or changed row shows as a difference.
    QVariantList teachers, classmates, corners, photos;
    // Media files keyed as folder/name, plus "sys.txt" for the introduction, compared byte for
    // byte.
    QMap<QString, QByteArray> files;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TestBook& book)
{
    Snapshot s{book.column(u"teacher"_qs, u"姓名"_qs), book.column(u"class"_qs, u"姓名"_qs),
               book.column(u"school"_qs, u"文字简介"_qs), book.column(u"class"_qs, u"照片"_qs), {}};
    // Only the music and vidio folders and the introduction are read. Other files in the book
    // folder are outside the comparison.
    for (const QString& folder : {u"music"_qs, u"vidio"_qs}) {
        for (const QString& name : QDir(book.folder() + u'/' + folder).entryList(QDir::Files))
            s.files.insert(folder + u'/' + name, readBytes(book.folder() + u'/' + folder + u'/' + name));
    }
    if (QFile::exists(book.paths().introduction()))
        s.files.insert(u"sys.txt"_qs, readBytes(book.paths().introduction()));
    return s;
}

void fill(TestBook& book, const QString& who, int mediaBytes = 2000)
{
    book.insert(u"teacher"_qs, {{u"姓名"_qs, who + u"老师"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, who + u"同学"_qs}, {u"照片"_qs, makeJpeg(64, 64)}});
    book.insert(u"class"_qs, {{u"姓名"_qs, who + u"二"_qs}});
    book.insert(u"school"_qs, {{u"文字简介"_qs, who + u"的校园"_qs}});
    QByteArray media(mediaBytes, Qt::Uninitialized);
    for (int i = 0; i < media.size(); ++i)
        media[i] = char((i * 7 + who.size()) & 0xff);
    writeFile(book.paths().musicFolder(), who + u".wav"_qs, media);
    writeFile(book.paths().videoFolder(), who + u".avi"_qs, media.left(mediaBytes / 2));
    writeFile(book.paths().introduction(), (u"{\\rtf1 "_qs + who + u"}"_qs).toUtf8());
}

// The path and everything under it that is not for its owner only (files 0600, folders 0700), with its mode.
QStringList notPrivate(const QString& folder)
{
    QStringList wrong;
    auto check = [&](const QString& path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return;
        // Folders must be exactly 0700 and everything else exactly 0600. The 07777 mask also
        // catches setuid, setgid and sticky bits. lstat judges a symbolic link by its own mode,
        // and an entry that cannot be stat'ed is skipped.
        const unsigned wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if ((info.st_mode & 07777) != wanted)
            wrong << QStringLiteral("%1 %2").arg(path).arg(info.st_mode & 07777, 0, 8);
    };
    check(folder);
    // Hidden entries are included, so a leftover dot-file with loose permissions is reported too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return wrong;
}

// True when the folder's top level has no name beginning with a dot. Subfolders are not searched.
bool noLeftovers(const QString& folder)
{
    const QStringList hidden = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : hidden) {
        if (name.startsWith(u'.'))
            return false;
    }
    return true;
}

// A backup of `from`, changed afterwards by `edit` through the sqlcipher layer as a person with the shell would.
QString craftedBackup(const TestBook& from, const QString& folder, const std::function<void(Database&)>& edit)
{
    const QString path = folder + u"/crafted.mbk"_qs;
    // Any earlier crafted file is removed, so the backup is written afresh.
    QFile::remove(path);
    if (!backupOf(from.paths(), defaultDatabasePassword(), path))
        qFatal("backup failed");
    Result<Database> db = Database::open(path, defaultDatabasePassword());
    if (!db)
        qFatal("crafted backup does not open");
    edit(db.value());
    return path;
}

QStringList objectsOf(const TestBook& book, const QString& types)
{
    Database db = book.open();
    // `types` is put into the SQL as given, for example "'trigger', 'view'". ORDER BY 1 sorts the
    // "type name" strings, so the comparison does not depend on creation order.
    Result<Statement> stmt = db.prepare(u"SELECT type || ' ' || name FROM sqlite_master WHERE type IN (%1) ORDER BY 1"_qs.arg(types));
    QStringList out;
    // A statement that fails to prepare leaves the list empty.
    if (stmt)
        (void)stmt->forEachRow([&] { out << stmt->column(0).toString(); });
    return out;
}

// Runs the child program with a file size limit; gives its exit code and message.
std::pair<int, QString> runLimited(const QString& mode, const QString& folder, const QString& file, qint64 limit)
{
    QProcess child;
    // The modifier runs in the child after the fork, so only the child gets the limit.
    child.setChildProcessModifier([limit] {
        // The soft and hard limits are the same, so the child cannot raise its own limit.
        const rlimit l{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &l);
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of ending the process
    });
    // With three arguments the child never kills itself, because its kill step stays 0.
    child.start(QStringLiteral(EXCHANGE_CHILD), {mode, folder, file});
    child.waitForFinished(60000);
    // A child ended by a signal gives -1. Standard output carries the outcome's text, which begins
    // with the status code the tests look for.
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromLocal8Bit(child.readAllStandardOutput())};
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void restoresWhatWasBackedUp_data();
    void restoresWhatWasBackedUp();
    void backupIsEncryptedAndMarked();
    void backupWhileAnotherConnectionWrites();
    void badBackupsAreRefused_data();
    void badBackupsAreRefused();
    void backupMadeWithAnotherPassword();
    void fullDiskDuringBackup_data();
    void fullDiskDuringBackup();
    void fullDiskDuringRestore();
    void cancelledBackupLeavesNothing();
    void hostileBackupsRunNothing_data();
    void hostileBackupsRunNothing();
    void restoreKilledAtEachStep();
    void filesArePrivate();
};

void TestBackup::restoresWhatWasBackedUp_data()
{
    // The book's pages are copied as they lie in a rollback journal mode, through the backup API in WAL mode.
    QTest::addColumn<QString>("journal");
    QTest::newRow("rollback journal") << u"delete"_qs;
    QTest::newRow("write-ahead log") << u"wal"_qs;
}

void TestBackup::restoresWhatWasBackedUp()
{
    QFETCH(QString, journal);
    TestBook book;
    {
        Database db = book.open();
        QVERIFY(db.exec(u"PRAGMA journal_mode = "_qs + journal));
    }
    // An open connection keeps the log from being folded into the file: the new pages are only in the log.
    std::optional<Database> holder;
    // The extra connection is held only in WAL mode.
    if (journal == u"wal"_qs)
        holder.emplace(book.open());
    fill(book, u"甲"_qs);
    {
        Database db = book.open();
        QVERIFY(ensurePersonKeyStorage(db));
        // The key row points at rowid 2, the classmate 甲二 that fill added second.
        QVERIFY(db.exec(u"INSERT INTO mb_person_key (kind, row_id, name, syllables, format) VALUES (1, 2, '甲二', 'jia er', 1)"_qs));
        // A gap in the row ids, which the key table refers to.
        QVERIFY(db.exec(u"DELETE FROM class WHERE rowid = 1"_qs));
    }
    const Snapshot before = snapshot(book);
    QTemporaryDir out;
    const QString target = out.filePath(u"book.mbk"_qs);
    Result<BackupContents> made = backupOf(book.paths(), defaultDatabasePassword(), target);
    QVERIFY2(made.isOk(), qPrintable(made.toString()));
    // With rowid 1 deleted, one classmate remains. The files are 甲.wav, 甲.avi and sys.txt, giving
    // 3.
    QCOMPARE(made->teachers, 1);
    QCOMPARE(made->classmates, 1);
    QCOMPARE(made->corners, 1);
    QCOMPARE(made->files, 3);
    if (holder)
        QVERIFY(QFileInfo(book.paths().database() + u"-wal"_qs).size() > 0);
    holder.reset();

    // Everything changes after the backup...
    fill(book, u"乙"_qs, 5000);
    QFile::remove(book.paths().musicFolder() + u"/甲.wav"_qs);
    QVERIFY(snapshot(book) != before);

    int closed = 0;
    // The callback counts how often the restore closes the book: once here, and never for a
    // refused backup.
    Result<BackupContents> restored = restoreOver(book.paths(), target, defaultDatabasePassword(), [&] { ++closed; });
    QVERIFY2(restored.isOk(), qPrintable(restored.toString()));
    QCOMPARE(closed, 1);
    QCOMPARE(restored->classmates, 1);
    QCOMPARE(restored->files, 3);
    QCOMPARE(snapshot(book), before);
    QVERIFY(noLeftovers(book.folder()));
    QVERIFY(text::describeBackup(restored.value()).contains(u"老师 1 位，同学 1 位，校园一角 1 处"_qs));
    Database db = book.open();
    // The join still finds 甲二 at rowid 2 only if the restore kept row ids across the gap. If the
    // rows were renumbered, 甲二 would be rowid 1 and the step would return no row.
    Result<Statement> key = db.prepare(u"SELECT c.\"姓名\" FROM mb_person_key k JOIN class c ON c.rowid = k.row_id"_qs);
    QVERIFY(key.isOk());
    QVERIFY(key->step().value());
    QCOMPARE(key->column(0).toString(), u"甲二"_qs);
}

void TestBackup::backupIsEncryptedAndMarked()
{
    TestBook book;
    fill(book, u"秘密"_qs);
    QTemporaryDir out;
    const QString target = out.filePath(u"b.mbk"_qs);
    QVERIFY(backupOf(book.paths(), defaultDatabasePassword(), target).isOk());
    const QByteArray bytes = readBytes(target);
    // The name, the plain SQLite header and the first 64 media bytes must not appear as they are,
    // so the whole file is encrypted.
    QVERIFY(!bytes.contains(u"秘密"_qs.toUtf8()));
    QVERIFY(!bytes.contains("SQLite format 3"));
    QVERIFY(!bytes.contains(readBytes(book.paths().musicFolder() + u"/秘密.wav"_qs).left(64)));
    Result<Database> db = Database::open(target, defaultDatabasePassword());
    QVERIFY(db.isOk());
    Result<Statement> marker = db->prepare(u"SELECT value FROM mb_backup_info WHERE key = 'format'"_qs);
    QVERIFY(marker.isOk() && marker->step().value());
    QCOMPARE(marker->column(0).toString(), kBackupFormat);
    // No temporary or hidden file may be left beside the backup.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"b.mbk"_qs});
}

void TestBackup::backupWhileAnotherConnectionWrites()
{
    TestBook book;
    fill(book, u"甲"_qs);
    // Another window in the middle of a write: the backup waits for it and copies the book as committed.
    Database other = book.open();
    // The second connection holds the write lock with an uncommitted teacher.
    QVERIFY(other.exec(u"BEGIN IMMEDIATE"_qs));
    QVERIFY(other.exec(u"INSERT INTO teacher (\"姓名\") VALUES ('写了一半')"_qs));
    QTemporaryDir out;
    const QString target = out.filePath(u"b.mbk"_qs);
    Result<BackupContents> made = backupOf(book.paths(), defaultDatabasePassword(), target);
    // The writer held its lock: the backup is the committed book, which the write cannot change any more.
    QVERIFY2(made.isOk(), qPrintable(made.toString()));
    // One teacher: the uncommitted row is absent from the backup.
    QCOMPARE(made->teachers, 1);
    QVERIFY(other.exec(u"COMMIT"_qs));
    Result<BackupContents> inspected = inspectBackup(target, defaultDatabasePassword());
    QVERIFY(inspected.isOk());
    // After the COMMIT the backup still holds one teacher.
    QCOMPARE(inspected->teachers, 1);
}

void TestBackup::badBackupsAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    // `says` is a regular expression matched against the refusal's text.
    QTest::addColumn<QString>("says");
    QTest::newRow("text file") << u"text"_qs << u"BackupTruncated"_qs;
    QTest::newRow("plain sqlite database of another program") << u"sqlite"_qs << u"NotABackup"_qs;
    QTest::newRow("the book itself") << u"book"_qs << u"NotABackup"_qs;
    QTest::newRow("cut in the middle of a page") << u"cut-odd"_qs << u"BackupTruncated"_qs;
    QTest::newRow("cut at a page boundary") << u"cut-page"_qs << u"Damaged|FailsCheck|TooShort|DatabaseEmpty|NoFileTable"_qs; // codes, as a pattern
    QTest::newRow("newer version") << u"newer"_qs << u"BackupTooNew"_qs;
    QTest::newRow("missing") << u"missing"_qs << u"BackupMissing"_qs;
}

void TestBackup::badBackupsAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    TestBook book;
    fill(book, u"现在"_qs);
    const Snapshot before = snapshot(book);
    QTemporaryDir out;
    const QString good = out.filePath(u"good.mbk"_qs);
    QVERIFY(backupOf(book.paths(), defaultDatabasePassword(), good).isOk());
    const QString bad = out.filePath(u"bad.mbk"_qs);
    if (kind == u"text"_qs) {
        // A CSV-like text, not a database at all.
        writeFile(bad, "姓名,电话\n张三,1\n");
    } else if (kind == u"sqlite"_qs) {
        // The same page size and the key make no difference: another program's file has no marker.
        Result<Database> db = Database::open(bad, defaultDatabasePassword(), Database::Mode::Create);
        QVERIFY(db.isOk());
        QVERIFY(db->exec(u"CREATE TABLE notes (text)"_qs));
    } else if (kind == u"book"_qs) {
        // The book file itself opens with the same key, yet it is still refused as NotABackup.
        QVERIFY(QFile::copy(book.paths().database(), bad));
    } else if (kind.startsWith(u"cut"_qs)) {
        const QByteArray whole = readBytes(good);
        // "cut-odd" keeps half the file plus 100 bytes, which is not a multiple of the page size.
        // "cut-page" rounds half down to a multiple of 8192: 100000 bytes gives 100000/8192 = 12,
        // halved to 6, so 49152 bytes are kept.
        writeFile(bad, whole.left(kind == u"cut-odd"_qs ? whole.size() / 2 + 100 : (whole.size() / 8192 / 2) * 8192));
    } else if (kind == u"newer"_qs) {
        QVERIFY(QFile::copy(good, bad));
        Result<Database> db = Database::open(bad, defaultDatabasePassword());
        QVERIFY(db.isOk());
        // Sets the version row to 99, which must be refused as BackupTooNew.
        QVERIFY(db->exec(u"UPDATE mb_backup_info SET value = 99 WHERE key = 'version'"_qs));
    }
    Result<BackupContents> inspected = inspectBackup(bad, defaultDatabasePassword());
    QVERIFY(!inspected.isOk());
    QVERIFY2(inspected.toString().contains(QRegularExpression(says)), qPrintable(inspected.toString()));
    int closed = 0;
    Result<BackupContents> restored = restoreOver(book.paths(), bad, defaultDatabasePassword(), [&] { ++closed; });
    QVERIFY(!restored.isOk());
    QVERIFY2(restored.toString().contains(QRegularExpression(says)), qPrintable(restored.toString()));
    // A refused backup never gets as far as closing the book.
    QCOMPARE(closed, 0);
    QCOMPARE(snapshot(book), before);
    QVERIFY(noLeftovers(book.folder()));
}

void TestBackup::backupMadeWithAnotherPassword()
{
    TestBook other;
    fill(other, u"别人"_qs);
    {
        Database db = other.open();
        // Rekeying the other book to kOther makes its backup unreadable with the default password.
        QVERIFY(sqlite3_rekey(db.handle(), kOther.toUtf8().constData(), int(kOther.toUtf8().size())) == 0);
    }
    QTemporaryDir out;
    const QString target = out.filePath(u"other.mbk"_qs);
    QVERIFY(backupOf(other.paths(), kOther, target).isOk());

    TestBook book;
    fill(book, u"自己"_qs);
    const Snapshot before = snapshot(book);
    bool keyRefused = false;
    Result<BackupContents> inspected = inspectBackup(target, defaultDatabasePassword(), &keyRefused);
    QVERIFY(!inspected.isOk());
    // Both the out-flag and the status code tell a wrong password apart from a damaged file.
    QVERIFY(keyRefused);
    QVERIFY2(inspected.code() == Status::Code::BackupKeyRefused, qPrintable(inspected.toString()));
    QVERIFY(!restoreOver(book.paths(), target, defaultDatabasePassword(), {}).isOk());
    QCOMPARE(snapshot(book), before);

    // With the backup's password it restores, and the book then has that key.
    Result<BackupContents> restored = restoreOver(book.paths(), target, kOther, {});
    QVERIFY2(restored.isOk(), qPrintable(restored.toString()));
    // After the restore the book opens with kOther only.
    QVERIFY(Database::open(book.paths().database(), kOther).isOk());
    QVERIFY(!Database::open(book.paths().database(), defaultDatabasePassword()).isOk());
}

void TestBackup::fullDiskDuringBackup_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::newRow("while copying the book") << qint64(20000);
    // The media are 300000 bytes, so a 200000-byte limit is passed only while the media are
    // stored.
    QTest::newRow("while storing the media files") << qint64(200000);
}

void TestBackup::fullDiskDuringBackup()
{
    QFETCH(qint64, limit);
    TestBook book;
    fill(book, u"甲"_qs, 300000);
    const Snapshot before = snapshot(book);
    QTemporaryDir out;
    // An older backup already at the target must survive byte for byte.
    const QString target = writeFile(out.path(), u"old.mbk"_qs, "an older backup");
    const auto [code, message] = runLimited(u"backup"_qs, book.folder(), target, limit);
    QCOMPARE(code, 1);
    QVERIFY2(message.startsWith(u"BackupNotMade"_qs), qPrintable(message)); // the code: the book is unchanged
    QCOMPARE(readBytes(target), QByteArray("an older backup"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.mbk"_qs});
    QCOMPARE(snapshot(book), before);
    // Without the limit the same child succeeds: the limit was the reason.
    QCOMPARE(runLimited(u"backup"_qs, book.folder(), target, qint64(1) << 40).first, 0);
}

void TestBackup::fullDiskDuringRestore()
{
    TestBook book;
    fill(book, u"旧"_qs, 300000);
    QTemporaryDir out;
    const QString target = out.filePath(u"b.mbk"_qs);
    QVERIFY(backupOf(book.paths(), defaultDatabasePassword(), target).isOk());
    // The later fill makes the current book differ from the backup, so a partial restore would
    // show in the snapshot.
    fill(book, u"新"_qs, 1000);
    const Snapshot before = snapshot(book);
    for (qint64 limit : {qint64(20000), qint64(200000)}) {
        const auto [code, message] = runLimited(u"restore"_qs, book.folder(), target, limit);
        QCOMPARE(code, 1);
        QVERIFY2(message.startsWith(u"RestoreNotMade"_qs), qPrintable(message)); // the code: the book is unchanged
        QCOMPARE(snapshot(book), before);
        QVERIFY(noLeftovers(book.folder()));
    }
}

void TestBackup::cancelledBackupLeavesNothing()
{
    TestBook book;
    fill(book, u"甲"_qs);
    QTemporaryDir out;
    const QString target = out.filePath(u"b.mbk"_qs);
    // A progress callback that returns false cancels the backup. The result is BackupNotMade with
    // BackupCancelled among its causes, and no file is left at all.
    Result<BackupContents> made = backupOf(book.paths(), defaultDatabasePassword(), target, [](qint64, qint64) { return false; });
    QVERIFY(!made.isOk());
    QCOMPARE(made.code(), Status::Code::BackupNotMade);
    QVERIFY(made.status().involves(Status::Code::BackupCancelled));
    QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestBackup::hostileBackupsRunNothing_data()
{
    // What a backup edited with the sqlcipher shell can hold. `refused`: the restore must not happen at all.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<bool>("refused");
    // LEAK is replaced by a path in the temporary folder, and that file must never exist. The test
    // checks this whatever the outcome.
    const QString leak = u"ATTACH DATABASE 'LEAK' AS leak KEY ''; "
                         "CREATE TABLE leak.stolen AS SELECT \"姓名\", \"手机\", \"E-Mail\" FROM main.class"_qs;
    QTest::newRow("statements appended to a table's text")
        << QStringList{u"PRAGMA writable_schema = ON"_qs,
                       u"UPDATE sqlite_master SET sql = sql || '; ' || '%1' WHERE name = 'class'"_qs.arg(QString(leak).replace(u"'"_qs, u"''"_qs))}
        << QString() << false;
    QTest::newRow("a trigger that empties the class")
        << QStringList{u"CREATE TRIGGER wipe AFTER INSERT ON teacher BEGIN DELETE FROM class; END"_qs}
        << u"触发器“wipe”"_qs << false;
    QTest::newRow("a view") << QStringList{u"CREATE VIEW everyone AS SELECT \"姓名\" FROM class"_qs}
                            << u"视图“everyone”"_qs << false;
    QTest::newRow("another table")
        << QStringList{u"CREATE TABLE secrets (x)"_qs, u"INSERT INTO secrets VALUES ('x')"_qs} << u"表“secrets”"_qs
        << false;
    QTest::newRow("another column")
        << QStringList{u"ALTER TABLE class ADD COLUMN \"暗号\" TEXT DEFAULT 'x'"_qs} << u"表“class”的列“暗号”"_qs << false;
    QTest::newRow("a schema row that is no CREATE")
        << QStringList{u"PRAGMA writable_schema = ON"_qs,
                       u"INSERT INTO sqlite_master VALUES ('table', 'evil', 'evil', 0, 'DELETE FROM class')"_qs}
        << u"无法打开备份文件"_qs << true;
    QTest::newRow("a view in the place of a book table")
        << QStringList{u"ALTER TABLE teacher RENAME TO old_teacher"_qs,
                       u"CREATE VIEW teacher AS SELECT * FROM old_teacher"_qs}
        << u"表 teacher"_qs << true;
}

void TestBackup::hostileBackupsRunNothing()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, reported);
    QFETCH(bool, refused);
    QTemporaryDir out;
    const QString leakFile = out.filePath(u"leak.db"_qs);
    TestBook source;
    fill(source, u"备份"_qs);
    const Snapshot backedUp = snapshot(source);
    const QString crafted = craftedBackup(source, out.path(), [&](Database& db) {
        for (const QString& sql : std::as_const(edits))
            QVERIFY2(db.exec(QString(sql).replace(u"LEAK"_qs, leakFile)), qPrintable(sql));
    });

    TestBook book;
    fill(book, u"现在"_qs);
    const Snapshot before = snapshot(book);
    Result<BackupContents> restored = restoreOver(book.paths(), crafted, defaultDatabasePassword(), {});
    QVERIFY(!QFile::exists(leakFile));
    // Neither a refused nor an accepted restore may leave a trigger or a view in the book.
    QCOMPARE(objectsOf(book, u"'trigger', 'view'"_qs), QStringList());
    QVERIFY(noLeftovers(book.folder()));
    if (refused) {
        QVERIFY(!restored.isOk());
        // The failure's description must name the object that caused the refusal.
        QVERIFY2(text::describe(restored).contains(reported), qPrintable(restored.toString()));
        QCOMPARE(snapshot(book), before);
        return;
    }
    QVERIFY2(restored.isOk(), qPrintable(restored.toString()));
    QCOMPARE(snapshot(book), backedUp);
    // describeIgnored lists what the restore left out, for example 视图“everyone”.
    const QString said = text::describeIgnored(restored.value());
    if (reported.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(reported), qPrintable(said));
    // The inspection before the question tells the same.
    Result<BackupContents> inspected = inspectBackup(crafted, defaultDatabasePassword());
    QVERIFY(inspected.isOk());
    // The inspection and the restore report the same ignored objects.
    QCOMPARE(inspected->ignored, restored->ignored);
    // Only the program's own tables, and no trigger acts on the next edit.
    QCOMPARE(objectsOf(book, u"'table'"_qs),
             (QStringList{u"table class"_qs, u"table mb_person_key"_qs, u"table mb_photo_preview"_qs,
                          u"table school"_qs, u"table teacher"_qs}));
    // If the wipe trigger had been copied, this insert would empty the classmates.
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"新老师"_qs}});
    QCOMPARE(book.column(u"class"_qs, u"姓名"_qs), backedUp.classmates);
}

void TestBackup::restoreKilledAtEachStep()
{
    TestBook source;
    fill(source, u"备份"_qs, 4000);
    const Snapshot backedUp = snapshot(source);
    QTemporaryDir out;
    const QString backup = out.filePath(u"b.mbk"_qs);
    QVERIFY(backupOf(source.paths(), defaultDatabasePassword(), backup).isOk());

    QStringList steps;
    int sawOld = 0, sawRestored = 0;
    // Each pass kills the child at step n. The loop ends when the child finishes normally, which
    // means n lies beyond the last step.
    for (int n = 1; n < 40; ++n) {
        TestBook book;
        fill(book, u"现在"_qs);
        const Snapshot before = snapshot(book);
        QProcess child;
        child.start(QStringLiteral(EXCHANGE_CHILD), {u"restore"_qs, book.folder(), backup, QString::number(n)});
        QVERIFY(child.waitForFinished(60000));
        if (child.exitStatus() == QProcess::NormalExit) {
            // Past the last step: the restore ran to its end.
            QCOMPARE(child.exitCode(), 0);
            QCOMPARE(snapshot(book), backedUp);
            QVERIFY(noLeftovers(book.folder()));
            break;
        }
        const QString step = QString::fromUtf8(child.readAllStandardError());
        steps << step;
        // The next start settles what the kill left.
        QVERIFY2(bootstrapStorage(book.paths(), defaultDatabasePassword()).isOk(), qPrintable(step));
        const Snapshot now = snapshot(book);
        // The book must be wholly the old one or wholly the restored one, never a mix.
        QVERIFY2(now == before || now == backedUp, qPrintable(step));
        (now == before ? sawOld : sawRestored) += 1;
        QVERIFY2(noLeftovers(book.folder()), qPrintable(step + u": "_qs + QDir(book.folder()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ')));
        // Files recovered after a kill must keep the 0600/0700 modes as well.
        QVERIFY2(notPrivate(book.folder()).isEmpty(), qPrintable(notPrivate(book.folder()).join(u", "_qs)));
    }
    // Before the swap, every move aside and in, the journal's two writes and each removal.
    QVERIFY2(steps.contains(u"unpacked"_qs) && steps.contains(u"journal written"_qs) &&
                 steps.contains(u"put aside gm.mdb"_qs) && steps.contains(u"moved in sys.txt"_qs) &&
                 steps.contains(u"journal done"_qs) && steps.contains(u"old entries removed"_qs) &&
                 steps.contains(u"journal removed"_qs),
             qPrintable(steps.join(u", "_qs)));
    // At least five kills must recover to the old book and three to the restored one, so kills
    // both before and after the swap are tested.
    QVERIFY(sawOld >= 5);
    QVERIFY(sawRestored >= 3);
}

void TestBackup::filesArePrivate()
{
    // Under umask 022 a new file would get 0644 unless the code sets its modes itself. The guard
    // restores the umask afterwards.
    const mode_t previous = ::umask(022);
    auto restoreUmask = qScopeGuard([&] { ::umask(previous); });
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"book"_qs);
    QVERIFY(QDir().mkpath(folder));
    // The book folder starts at 0755, which the first start must tighten to 0700.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    const AppPaths paths(folder);

    // The first start.
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    QCOMPARE(notPrivate(folder), QStringList());

    // A voice message copied in, from a file everyone may read.
    const QString source = writeFile(dir.path(), u"tone.wav"_qs, QByteArray(3000, 'w'));
    // The source is readable by everyone, yet the copy placed in the folder must be 0600.
    QVERIFY(placeInFolder(source, paths.musicFolder(), u"tone.wav"_qs, nullptr, {}).outcome == PlaceOutcome::Copied);
    QCOMPARE(notPrivate(folder), QStringList());

    // A book's files as an earlier version left them are tightened at the next start.
    {
        Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
        QVERIFY(db.isOk());
        QVERIFY(db->exec(u"INSERT INTO class (\"姓名\") VALUES ('甲')"_qs));
    }
    // The database, the flag file and the voice file are loosened to 0644 and the folder to 0755.
    // The next bootstrap must tighten them all again.
    for (const QString& path : {paths.database(), paths.flagFile(), paths.musicFolder() + u"/tone.wav"_qs})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    QCOMPARE(notPrivate(folder), QStringList());

    // A backup is as private as the book; restoring one leaves the book so.
    const QString backup = dir.filePath(u"b.mbk"_qs);
    QVERIFY(backupOf(paths, defaultDatabasePassword(), backup).isOk());
    // The backup file itself must be 0600.
    QCOMPARE(notPrivate(backup), QStringList());
    QVERIFY(restoreOver(paths, backup, defaultDatabasePassword(), {}).isOk());
    QCOMPARE(notPrivate(folder), QStringList());
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
