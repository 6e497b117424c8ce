#include "TestFiles.h"

#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

using namespace mb;

namespace {

struct ColumnInfo {
    QString name;
    QString type;
};

QList<ColumnInfo> tableInfo(Database& db, const QString& table)
{
    QList<ColumnInfo> out;
    // The table name is quoted through quoteIdentifier so names outside plain ASCII still form
    // valid SQL.
    Result<Statement> stmt = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    for (;;) {
        Result<bool> row = stmt->step();
        if (!row || !row.value())
            break;
        out.push_back({stmt->column(1).toString(), stmt->column(2).toString()});
    }
    return out;
}

} // namespace

// Each slot uses a fresh temporary folder, so the order the slots run in does not matter.
class TestBootstrap : public QObject {
    Q_OBJECT
private slots:
    void firstStartMakesTheBook();
    void flagDecidesWhetherToCreate_data();
    void flagDecidesWhetherToCreate();
    void secondStartLeavesTheBookAlone();
    void existingSoundBookIsAdoptedWhenFlagIsZero();
    void unfinishedWipeIsNeverTakenForABook();
    void existingUnreadableBookIsNeverTouched_data();
    void existingUnreadableBookIsNeverTouched();
    void existingMediaFolderIsAccepted();
    void unwritableFolderIsReportedWithPath();
    void fileIsEncryptedAndNeedsThePassword();
    void openReportsWhatIsWrong_data();
    void openReportsWhatIsWrong();
    void laterOpensTakeTheKeyMadeOnceOnlyWhereItFits();
    void sqlcipherShellOpensItOnlyWithTheKey();
    void passwordIsTakenFromTheEnvironment_data();
    void passwordIsTakenFromTheEnvironment();
};

void TestBootstrap::firstStartMakesTheBook()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    // With no flag file present, the start counts as a first start.
    QVERIFY(!QFile::exists(paths.flagFile()));

    const Status s = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY2(s.isOk(), qPrintable(s.toString()));

    // After creation the flag file holds exactly these two bytes, the value readDatabaseFlag later
    // reads back as 1.
    QCOMPARE(readBytes(paths.flagFile()), QByteArray("\x01\x00", 2));
    QVERIFY(QFileInfo(paths.musicFolder()).isDir());
    QVERIFY(QFileInfo(paths.videoFolder()).isDir());
    // The media folders are created empty; nothing is copied into them.
    QVERIFY(QDir(paths.musicFolder()).isEmpty());
    QVERIFY(QDir(paths.videoFolder()).isEmpty());

    Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
    QVERIFY2(db.isOk(), qPrintable(db.toString()));

    // Exactly the three tables, with their columns in order and sizes visible in the declared types.
    Result<Statement> tables = db->prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"));
    // Ordered by rowid, so the comparison also checks the order in which the tables were created.
    QStringList names;
    for (;;) {
        Result<bool> row = tables->step();
        if (!row || !row.value())
            break;
        names << tables->column(0).toString();
    }
    QCOMPARE(names, (QStringList{u"teacher"_qs, u"class"_qs, u"school"_qs}));

    const QList<ColumnInfo> teacher = tableInfo(db.value(), u"teacher"_qs);
    // Fifteen columns; only some positions are checked one by one.
    QCOMPARE(teacher.size(), 15);
    QCOMPARE(teacher[0].name, u"姓名"_qs);
    // startsWith lets the declared type carry more after the size, which an exact compare would
    // reject.
    QVERIFY(teacher[0].type.startsWith(u"TEXT(10)"_qs));
    QCOMPARE(teacher[3].name, u"生日"_qs);
    QCOMPARE(teacher[3].type, u"DATE"_qs);
    QCOMPARE(teacher[7].name, u"E-Mail"_qs);
    QVERIFY(teacher[7].type.startsWith(u"TEXT(40)"_qs));
    QCOMPARE(teacher[12].name, u"恩师留言"_qs);
    QCOMPARE(teacher[12].type, u"TEXT"_qs);
    QCOMPARE(teacher[14].name, u"照片"_qs);
    QCOMPARE(teacher[14].type, u"BLOB"_qs);

    // All sixteen class columns are compared in order, not just sampled.
    const QStringList classColumns{u"姓名"_qs, u"性别"_qs, u"学号"_qs, u"生日"_qs, u"QQ"_qs, u"电话"_qs,
                                   u"手机"_qs, u"E-Mail"_qs, u"最尊敬的人"_qs, u"家庭住址"_qs, u"语音留言"_qs,
                                   u"视频留言"_qs, u"同学赠言"_qs, u"人生格言"_qs, u"备注"_qs, u"照片"_qs};
    const QList<ColumnInfo> cls = tableInfo(db.value(), u"class"_qs);
    QStringList clsNames;
    for (const ColumnInfo& c : cls)
        clsNames << c.name;
    QCOMPARE(clsNames, classColumns);
    QVERIFY(cls[13].type.startsWith(u"TEXT(200)"_qs));

    const QList<ColumnInfo> school = tableInfo(db.value(), u"school"_qs);
    QCOMPARE(school.size(), 5);
    QCOMPARE(school[0].name, u"文字简介"_qs);
    QCOMPARE(school[1].type, u"BLOB"_qs);
    QCOMPARE(school[4].name, u"密码"_qs);
    QVERIFY(school[4].type.startsWith(u"TEXT(20)"_qs));

    // Searching by name uses an index instead of reading every photo.
    for (const QString& table : {u"teacher"_qs, u"class"_qs}) {
        // EXPLAIN QUERY PLAN puts its detail text in column 3; it must name the index
        // idx_<table>_name rather than a full scan.
        Result<Statement> plan =
            db->prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid FROM \"%1\" WHERE 姓名 = 'x'").arg(table));
        QVERIFY(plan->step().value());
        QVERIFY2(plan->column(3).toString().contains(u"idx_"_qs + table + u"_name"_qs),
                 qPrintable(plan->column(3).toString()));
    }

    // A new book starts with no rows in any of the three tables.
    for (const QString& table : {u"teacher"_qs, u"class"_qs, u"school"_qs}) {
        Result<Statement> count = db->prepare(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        QVERIFY(count->step().value());
        QCOMPARE(count->columnInt64(0), 0);
    }
}

void TestBootstrap::flagDecidesWhetherToCreate_data()
{
    // Each row gives the flag file's bytes before the start and whether that start should make the
    // book.
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<bool>("creates");
    // The row names say how each byte sequence is read; only rows read as 0 expect creation.
    QTest::newRow("empty file reads 0") << QByteArray("") << true;
    QTest::newRow("zero") << QByteArray("\x00\x00", 2) << true;
    QTest::newRow("one byte only reads 0") << QByteArray("\x05", 1) << true;
    QTest::newRow("two") << QByteArray("\x02\x00", 2) << false;
    QTest::newRow("minus one") << QByteArray("\xff\xff", 2) << false;
    QTest::newRow("high byte only") << QByteArray("\x00\x01", 2) << false;
    QTest::newRow("trailing bytes ignored") << QByteArray("\x00\x00zzzz", 6) << true;
}

void TestBootstrap::flagDecidesWhetherToCreate()
{
    QFETCH(QByteArray, flag);
    QFETCH(bool, creates);
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    // Only the flag file exists beforehand; there is no database yet.
    QVERIFY(writeBytes(paths.flagFile(), flag));

    const Status s = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY2(s.isOk(), qPrintable(s.toString()));
    // The database and both media folders are made together, or none of them is.
    QCOMPARE(QFile::exists(paths.database()), creates);
    QCOMPARE(QFileInfo(paths.musicFolder()).isDir(), creates);
    QCOMPARE(QFileInfo(paths.videoFolder()).isDir(), creates);
    // Creation sets the flag to 1; when nothing is created, the flag bytes must stay exactly as
    // written.
    if (creates)
        QCOMPARE(readDatabaseFlag(paths.flagFile()), qint16(1));
    else
        QCOMPARE(readBytes(paths.flagFile()), flag);
}

void TestBootstrap::secondStartLeavesTheBookAlone()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    // A byte-for-byte comparison shows that the second start neither rewrites nor re-keys the
    // file.
    const QByteArray before = readBytes(paths.database());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    QCOMPARE(readBytes(paths.database()), before);
    QCOMPARE(readDatabaseFlag(paths.flagFile()), qint16(1));
}

void TestBootstrap::existingSoundBookIsAdoptedWhenFlagIsZero()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    {
        Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
        QVERIFY(db->exec(QStringLiteral("INSERT INTO teacher (姓名) VALUES ('王老师')")).isOk());
    }
    // As after an initialisation that could not delete the database.
    QVERIFY(QFile::remove(paths.flagFile()));
    // The video folder is removed as well, to check that adoption also recreates a missing media
    // folder.
    QVERIFY(QDir(paths.videoFolder()).removeRecursively());

    const Status s = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY2(s.isOk(), qPrintable(s.toString()));
    // The adopted book keeps its row, and the flag is set back to 1.
    QCOMPARE(readDatabaseFlag(paths.flagFile()), qint16(1));
    QVERIFY(QFileInfo(paths.videoFolder()).isDir());
    Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
    Result<Statement> stmt = db->prepare(QStringLiteral("SELECT 姓名 FROM teacher"));
    QVERIFY(stmt->step().value());
    QCOMPARE(stmt->column(0).toString(), u"王老师"_qs);
}

// The mark an initialisation leaves when it could not delete everything: the start must not adopt the remains as
// it adopts a book found with the flag at 0.
void TestBootstrap::unfinishedWipeIsNeverTakenForABook()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    {
        Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
        QVERIFY(db->exec(QStringLiteral("INSERT INTO teacher (姓名) VALUES ('王老师')")).isOk());
    }
    QVERIFY(QDir(paths.musicFolder()).removeRecursively());
    // The marker is written through the same function the program uses; comparing its exact bytes
    // catches any change in how it is stored.
    QVERIFY(writeDatabaseFlag(paths.flagFile(), kFlagWipeIncomplete).isOk());
    const QByteArray flagBytes = readBytes(paths.flagFile());
    QCOMPARE(flagBytes, QByteArray("\xfe\xff", 2));
    // Snapshot taken so the test can prove the start left the database untouched.
    const QByteArray book = readBytes(paths.database());

    const Status s = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY(!s.isOk());
    // This error names the application folder, not the database file.
    QVERIFY2(s.code() == Status::Code::InitialisationUnfinished && s.details().path == paths.folder(),
             qPrintable(s.toString()));
    QCOMPARE(readBytes(paths.flagFile()), flagBytes);
    QCOMPARE(readBytes(paths.database()), book);
    // The missing music folder stays missing: a refused start recreates nothing.
    QVERIFY(!QFileInfo::exists(paths.musicFolder()));
}

void TestBootstrap::existingUnreadableBookIsNeverTouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("wrong password") << u"password"_qs << u"KeyRefused"_qs;
    // Several codes are accepted as a regular expression, because which one random bytes produce
    // depends on where the library's check fails first.
    QTest::newRow("garbage") << u"garbage"_qs << u"KeyRefused|Damaged|TooShort|DatabaseEmpty"_qs; // codes, as a pattern
    QTest::newRow("tables missing") << u"empty-db"_qs << u"TableMissing"_qs;
}

void TestBootstrap::existingUnreadableBookIsNeverTouched()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    if (kind == u"password"_qs) {
        // The book is made under another password and its flag removed, so the start finds a
        // database it cannot open while the flag reads 0.
        QVERIFY(bootstrapStorage(paths, u"another secret"_qs).isOk());
        QVERIFY(QFile::remove(paths.flagFile()));
    } else if (kind == u"garbage"_qs) {
        QVERIFY(writeBytes(paths.database(), QByteArray(20000, 'x')));
    } else {
        // A valid database under the right key, but with none of the book's tables.
        Result<Database> db = Database::open(paths.database(), defaultDatabasePassword(), Database::Mode::Create);
        QVERIFY(db->exec(QStringLiteral("CREATE TABLE other (a)")).isOk());
    }
    const QByteArray before = readBytes(paths.database());

    const Status s = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY(!s.isOk());
    // The outer code says the book was kept; the reason and the path travel in the cause.
    QVERIFY2(s.code() == Status::Code::BookKeptUnchanged && s.cause(), qPrintable(s.toString()));
    QVERIFY2(s.cause()->toString().contains(QRegularExpression(expected)), qPrintable(s.toString()));
    QVERIFY2(s.cause()->details().path == paths.database(), qPrintable(s.toString()));
    QCOMPARE(readBytes(paths.database()), before);
    // In two rows no flag file was ever written and in the third it was removed, so reading 0 here
    // also covers a missing file.
    QCOMPARE(readDatabaseFlag(paths.flagFile()), qint16(0));
}

void TestBootstrap::existingMediaFolderIsAccepted()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(QDir().mkdir(paths.musicFolder()));
    // A file already inside the music folder must survive the first start.
    QVERIFY(writeBytes(paths.musicFolder() + u"/kept.wav"_qs, "RIFF"));
    const Status s = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY2(s.isOk(), qPrintable(s.toString()));
    QVERIFY(QFile::exists(paths.musicFolder() + u"/kept.wav"_qs));
    QVERIFY(QFileInfo(paths.videoFolder()).isDir());
}

void TestBootstrap::unwritableFolderIsReportedWithPath()
{
    QTemporaryDir dir;
    // A regular file where the application folder should be: nothing can be made inside it, even as root.
    const QString notAFolder = dir.filePath(u"plainfile"_qs);
    QVERIFY(writeBytes(notAFolder, "x"));
    const AppPaths paths(notAFolder);
    const Status s = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY(!s.isOk());
    // The flag file is the first thing the start tries to write, so its path is the one reported.
    QVERIFY2(s.details().path == paths.flagFile(), qPrintable(s.toString()));

    // The flag file can be made but a media folder cannot: the message names that folder.
    QTemporaryDir dir2;
    const AppPaths paths2(dir2.path());
    // A plain file sits where the video folder should go, so making that folder fails after the
    // flag is written.
    QVERIFY(writeBytes(paths2.videoFolder(), "in the way"));
    const Status s2 = bootstrapStorage(paths2, defaultDatabasePassword());
    QVERIFY(!s2.isOk());
    QCOMPARE(s2.code(), Status::Code::FolderBlockedByFile);
    QVERIFY2(s2.details().path == paths2.videoFolder(), qPrintable(s2.toString()));
}

void TestBootstrap::fileIsEncryptedAndNeedsThePassword()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    const QByteArray bytes = readBytes(paths.database());
    // Neither the SQLite header nor any table name appears in clear in the file.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("teacher"));
    QVERIFY(!Database::open(paths.database(), u"wrong"_qs).isOk());
    QVERIFY(Database::open(paths.database(), defaultDatabasePassword()).isOk());
}

void TestBootstrap::openReportsWhatIsWrong_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Status::Code>("expected");
    QTest::newRow("missing") << u"missing"_qs << Status::Code::DatabaseMissing;
    QTest::newRow("short") << u"short"_qs << Status::Code::DatabaseTooShort;
    QTest::newRow("wrong password") << u"password"_qs << Status::Code::KeyRefused;
}

void TestBootstrap::openReportsWhatIsWrong()
{
    QFETCH(QString, kind);
    QFETCH(Status::Code, expected);
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    // The missing row writes nothing at all.
    if (kind == u"short"_qs)
        QVERIFY(writeBytes(paths.database(), "short"));
    else if (kind == u"password"_qs)
        QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    // The password is always wrong, so the missing and short rows show that those codes are
    // reported instead of a refused key.
    Result<Database> db = Database::open(paths.database(), u"not the password"_qs);
    QVERIFY(!db.isOk());
    QVERIFY2(db.code() == expected, qPrintable(db.toString()));
    QCOMPARE(db.status().details().path, paths.database());
}

void TestBootstrap::laterOpensTakeTheKeyMadeOnceOnlyWhereItFits()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
    // Returns -1 when the query cannot be prepared or stepped, so a refused or damaged open never
    // matches a count.
    auto teachers = [](Database& db) {
        Result<Statement> q = db.prepare(u"SELECT count(*) FROM teacher"_qs);
        if (!q)
            return -1;
        Result<bool> row = q->step();
        return row && row.value() ? int(q->columnInt64(0)) : -1;
    };
    {
        Result<Database> first = Database::open(paths.database(), defaultDatabasePassword());
        QVERIFY(first);
        QVERIFY(first->exec(u"INSERT INTO teacher (姓名) VALUES ('王老师')"_qs));
    }
    {
        // Again, with the key made by the first open.
        Result<Database> again = Database::open(paths.database(), defaultDatabasePassword());
        QVERIFY(again);
        QCOMPARE(teachers(*again), 1);
        // A wrong password is refused even while another connection has the file open.
        QVERIFY(!Database::open(paths.database(), u"not the password"_qs));

        // A password of its own: the old one no longer opens it, though its key was made before.
        QVERIFY(again->exec(u"PRAGMA rekey = 'a new one'"_qs));
        QCOMPARE(teachers(*again), 1);
        Result<Database> old = Database::open(paths.database(), defaultDatabasePassword());
        QVERIFY(!old);
        // involves() also finds the code when it sits in a nested cause rather than at the top.
        QVERIFY2(old.status().involves(Status::Code::KeyRefused), qPrintable(old.toString()));
        Result<Database> renewed = Database::open(paths.database(), u"a new one"_qs);
        QVERIFY2(renewed, qPrintable(renewed.toString()));
        QCOMPARE(teachers(*renewed), 1);
    }

    // Another book put in its place (a restore) has a salt of its own and opens with its own key.
    QTemporaryDir otherDir;
    const AppPaths other(otherDir.path());
    QVERIFY(bootstrapStorage(other, defaultDatabasePassword()).isOk());
    QVERIFY(QFile::remove(paths.database()));
    QVERIFY(QFile::copy(other.database(), paths.database()));
    Result<Database> restored = Database::open(paths.database(), defaultDatabasePassword());
    QVERIFY2(restored, qPrintable(restored.toString()));
    // A count of 0 shows the copied file's own content was read, not the earlier teacher row.
    QCOMPARE(teachers(*restored), 0);
}

void TestBootstrap::sqlcipherShellOpensItOnlyWithTheKey()
{
    // The test fails rather than skips when the shell is missing.
    const QString shell = QStandardPaths::findExecutable(u"sqlcipher"_qs);
    QVERIFY2(!shell.isEmpty(), "the sqlcipher shell comes with the install script");
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());

    auto runShell = [&](const QByteArray& script) {
        QProcess p;
        p.start(shell, {paths.database()});
        p.write(script);
        p.closeWriteChannel();
        // After 30 seconds the result is replaced by a marker, so the failure message shows that
        // the shell hung.
        if (!p.waitForFinished(30000))
            return QByteArray("<hung>");
        // Both streams are joined because the shell prints errors to stderr.
        return p.readAllStandardOutput() + p.readAllStandardError();
    };
    // All that this SQLCipher's shell needs beside the key; tst_bookkey runs the README's full recipe.
    const QByteArray keyed = runShell("PRAGMA key = '" + defaultDatabasePassword().toUtf8() +
                                      "';\nPRAGMA cipher_page_size = 8192;\nSELECT name FROM sqlite_master "
                                      "WHERE type = 'table' ORDER BY name;\n");
    // With the key, the shell lists the three table names one per line, sorted by name.
    QVERIFY2(keyed.contains("class\nschool\nteacher"), keyed.constData());
    const QByteArray unkeyed = runShell("SELECT name FROM sqlite_master;\n");
    QVERIFY2(!unkeyed.contains("teacher"), unkeyed.constData());
    // Without the key the shell cannot recognise the file as a database.
    QVERIFY2(unkeyed.contains("not a database"), unkeyed.constData());
}

void TestBootstrap::passwordIsTakenFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable"); // null: not set at all
    QTest::addColumn<QString>("password");
    QTest::newRow("set") << QByteArray("s3cret 密码") << u"s3cret 密码"_qs;
    // An empty variable counts the same as an absent one.
    QTest::newRow("empty gives the default") << QByteArray("") << u"tulwen"_qs;
    QTest::newRow("absent gives the default") << QByteArray() << u"tulwen"_qs;
}

// Taken once: afterwards no program started from this one sees the variable, and the book made with the
// password opens only with it.
void TestBootstrap::passwordIsTakenFromTheEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, password);
    // The null row removes the variable entirely instead of setting it to empty.
    if (variable.isNull())
        QVERIFY(qunsetenv("MEMORYBOOK_DB_PASSWORD"));
    else
        QVERIFY(qputenv("MEMORYBOOK_DB_PASSWORD", variable));

    // takeDatabasePassword returns the value and removes the variable; the default password stays
    // the same either way.
    QCOMPARE(takeDatabasePassword(), password);
    QVERIFY(!qEnvironmentVariableIsSet("MEMORYBOOK_DB_PASSWORD"));
    QCOMPARE(defaultDatabasePassword(), u"tulwen"_qs);

    QProcess child;
    // ${VAR-<not set>} prints the placeholder only when the variable is unset in the child's
    // environment, not when it is merely empty.
    child.start(u"/bin/sh"_qs, {u"-c"_qs, u"printf %s \"${MEMORYBOOK_DB_PASSWORD-<not set>}\""_qs});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.readAllStandardOutput(), QByteArray("<not set>"));

    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, password).isOk());
    QVERIFY(Database::open(paths.database(), password).isOk());
    // The other password is checked only when the two passwords differ.
    if (password != defaultDatabasePassword())
        QVERIFY(!Database::open(paths.database(), defaultDatabasePassword()).isOk());
}

QTEST_GUILESS_MAIN(TestBootstrap)
#include "tst_bootstrap.moc"
