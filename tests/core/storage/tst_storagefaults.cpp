// What a full disk, a failing disk and a process that ends at a bad moment do to the book: the book stays sound,
// what the person is told is what the book holds, a retry never stores a row twice, and the next start is normal.
#include "FaultVfs.h"
#include "StorageScenario.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>

using namespace mb;

namespace {

struct Row {
    QString name;
    QByteArray photo;
    bool operator==(const Row&) const = default;
};

QList<Row> teachers(const AppPaths& paths)
{
    QList<Row> rows;
    Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
    if (!db)
        return {{u"<cannot open: %1>"_qs.arg(db.toString()), {}}};
    Result<Statement> stmt = db->prepare(u"SELECT 姓名, 照片 FROM teacher ORDER BY rowid"_qs);
    while (stmt && stmt->step().value())
        rows.append({stmt->column(0).toString(), stmt->column(1).toByteArray()});
    return rows;
}

QString integrity(const AppPaths& paths)
{
    Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
    if (!db)
        return db.toString();
    Result<Statement> check = db->prepare(u"PRAGMA integrity_check"_qs);
    if (!check || !check->step().value())
        return u"integrity_check did not run"_qs;
    return check->column(0).toString();
}

QStringList tables(const AppPaths& paths)
{
    Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
    QStringList names;
    Result<Statement> stmt = db ? db->prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_qs)
                                : Result<Statement>(db.status());
    while (stmt && stmt->step().value())
        names << stmt->column(0).toString();
    return names;
}

const QStringList kBookTables{u"class"_qs, u"school"_qs, u"teacher"_qs};

// The book before and after the operation, as the person expects it.
QList<Row> before()
{
    return {{scenario::kOldName, scenario::oldPhoto()}};
}

QList<Row> after(scenario::Operation op, bool photoWritten)
{
    using scenario::Operation;
    if (op == Operation::Delete)
        return {};
    const QByteArray photo = photoWritten ? scenario::newPhoto() : QByteArray();
    if (op == Operation::Add)
        return {{scenario::kOldName, scenario::oldPhoto()}, {scenario::kNewName, photo}};
    return {{scenario::kNewName, photoWritten ? scenario::newPhoto() : scenario::oldPhoto()}};
}

// Runs the child program; gives its exit code (-1 when it was killed) and what it printed.
std::pair<int, QString> runChild(const QStringList& args)
{
    QProcess child;
    child.start(QStringLiteral(STORAGE_CHILD), args);
    if (!child.waitForFinished(120000))
        child.kill();
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed()};
}

void verifySound(const AppPaths& paths)
{
    QCOMPARE(integrity(paths), u"ok"_qs);
    QCOMPARE(tables(paths), kBookTables); // no staging table left behind
    // Nobody holds the book's write lock.
    Result<Database> db = Database::open(paths.database(), defaultDatabasePassword());
    QVERIFY(db);
    sqlite3_busy_timeout(db->handle(), 0);
    QVERIFY(db->exec(u"BEGIN IMMEDIATE"_qs).isOk());
    QVERIFY(db->exec(u"ROLLBACK"_qs).isOk());
}

int g_writeCases = 0;
int g_crashCases = 0;

} // namespace

class TestStorageFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void fullOrFailingDiskDuringAnEdit_data();
    void fullOrFailingDiskDuringAnEdit();
    void fullDiskDuringTheFirstStart_data();
    void fullDiskDuringTheFirstStart();
    void processEndsAtAnyFsync_data();
    void processEndsAtAnyFsync();
    void emptyBookLeftByACrashIsMadeAgain();
    void emptyBookFileIsCalledEmpty();
    void killedWhileAddingPhotosNeverLeavesHalfARow();
};

void TestStorageFaults::initTestCase()
{
    faultvfs::install();
}

void TestStorageFaults::cleanup()
{
    faultvfs::reset();
}

void TestStorageFaults::cleanupTestCase()
{
    qInfo("write fault cases: %d, fsync kill cases: %d", g_writeCases, g_crashCases);
}

void TestStorageFaults::fullOrFailingDiskDuringAnEdit_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sixteenths"); // the writes allowed, in sixteenths of what the operation writes
    QTest::addColumn<bool>("retryWhileFull");
    for (const char* op : {"add", "edit", "delete"}) {
        for (const int code : {SQLITE_FULL, SQLITE_IOERR_WRITE}) {
            for (int k = 0; k < 16; ++k) {
                QTest::addRow("%s %s %d/16", op, code == SQLITE_FULL ? "full" : "ioerr", k)
                    << QString::fromLatin1(op) << code << k << (k % 3 == 1);
            }
        }
    }
}

// The disk fills up (or fails) at any point of a confirm or a delete: staging the photo, storing the row, the
// commit. Afterwards the book is sound and holds exactly what the person was told; once space is freed, confirming
// again stores the row once.
void TestStorageFaults::fullOrFailingDiskDuringAnEdit()
{
    QFETCH(QString, operation);
    QFETCH(int, code);
    QFETCH(int, sixteenths);
    QFETCH(bool, retryWhileFull);
    const scenario::Operation op = scenario::operationNamed(operation);

    // What the operation writes when nothing fails.
    long long total = 0;
    {
        QTemporaryDir dir;
        const AppPaths paths(dir.path());
        QVERIFY(scenario::prepareBook(paths));
        BookSession session(paths, defaultDatabasePassword());
        Adodc adodc;
        QVERIFY(scenario::openTeachers(session, adodc));
        QVERIFY(scenario::startEdit(*adodc.recordset(), op));
        faultvfs::reset();
        QVERIFY(scenario::confirm(*adodc.recordset(), op, scenario::photoPath(paths)).saved);
        total = faultvfs::bytesWritten();
        QVERIFY(total > 0);
    }

    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(scenario::prepareBook(paths));
    BookSession session(paths, defaultDatabasePassword());
    Adodc adodc;
    QVERIFY(scenario::openTeachers(session, adodc));
    Recordset& rs = *adodc.recordset();
    QVERIFY(scenario::startEdit(rs, op));
    faultvfs::reset();
    faultvfs::failWritesAfter(total * sixteenths / 16, code);
    scenario::Outcome told = scenario::confirm(rs, op, scenario::photoPath(paths));
    QVERIFY(faultvfs::faulted());
    ++g_writeCases;
    if (retryWhileFull && !told.saved)
        told = scenario::confirm(rs, op, scenario::photoPath(paths));
    faultvfs::reset(); // space is freed

    QCOMPARE(integrity(paths), u"ok"_qs);
    if (told.saved) {
        QCOMPARE(teachers(paths), after(op, told.photoWritten));
    } else {
        QCOMPARE(teachers(paths), before());
        if (code == SQLITE_FULL)
            QVERIFY2(told.status.involves(Status::Code::DatabaseDiskFull), qPrintable(told.message));
        // Nothing typed is lost: the edit is still open, as the person left it.
        if (op != scenario::Operation::Delete) {
            QVERIFY(rs.editMode() != Recordset::EditMode::None);
            QCOMPARE(rs.field(scenario::kName).value()->toString(), scenario::kNewName);
        }
    }

    // Confirming again (with the photo once more when it did not make it) now stores everything, once.
    if (!told.saved || (op != scenario::Operation::Delete && !told.photoWritten)) {
        const scenario::Outcome again = scenario::confirm(rs, op, scenario::photoPath(paths));
        QVERIFY2(again.saved, qPrintable(again.message));
        QVERIFY2(op == scenario::Operation::Delete || again.photoWritten, qPrintable(again.message));
    }
    QCOMPARE(teachers(paths), after(op, true));
    QCOMPARE(rs.recordCount(), int(after(op, true).size()));
    verifySound(paths);
}

void TestStorageFaults::fullDiskDuringTheFirstStart_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("eighths");
    for (const int code : {SQLITE_FULL, SQLITE_IOERR_WRITE}) {
        for (int k = 0; k < 8; ++k)
            QTest::addRow("%s %d/8", code == SQLITE_FULL ? "full" : "ioerr", k) << code << k;
    }
}

// A first start on a full disk fails and says why; the next start, with space, makes the book.
void TestStorageFaults::fullDiskDuringTheFirstStart()
{
    QFETCH(int, code);
    QFETCH(int, eighths);
    long long total = 0;
    {
        QTemporaryDir dir;
        faultvfs::reset();
        QVERIFY(bootstrapStorage(AppPaths(dir.path()), defaultDatabasePassword()));
        total = faultvfs::bytesWritten();
    }
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    faultvfs::reset();
    faultvfs::failWritesAfter(total * eighths / 8, code);
    const Status failed = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY(!failed);
    ++g_writeCases;
    if (code == SQLITE_FULL)
        QVERIFY2(failed.involves(Status::Code::DatabaseDiskFull), qPrintable(failed.toString()));
    faultvfs::reset();

    const Status started = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY2(started, qPrintable(started.toString()));
    QCOMPARE(readDatabaseFlag(paths.flagFile()), kFlagBookMade);
    verifySound(paths);
}

void TestStorageFaults::processEndsAtAnyFsync_data()
{
    QTest::addColumn<QString>("operation");
    for (const char* op : {"bootstrap", "add", "edit", "delete"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

// The process is killed at each fsync of the first start, a confirm or a delete, in turn. The next start is normal,
// the book is sound and holds the row as it was or as it became, whole.
void TestStorageFaults::processEndsAtAnyFsync()
{
    QFETCH(QString, operation);
    const bool bootstrap = operation == QLatin1String("bootstrap");
    const scenario::Operation op = scenario::operationNamed(operation);
    int syncs = 0;
    {
        QTemporaryDir dir;
        QVERIFY(bootstrap || scenario::prepareBook(AppPaths(dir.path())));
        const auto [code, printed] = runChild({operation, dir.path(), u"0"_qs});
        QCOMPARE(code, 0);
        syncs = printed.toInt();
        QVERIFY2(syncs > 0, qPrintable(printed));
    }
    for (int n = 1; n <= syncs; ++n) {
        QTemporaryDir dir;
        const AppPaths paths(dir.path());
        QVERIFY(bootstrap || scenario::prepareBook(paths));
        const auto [code, printed] = runChild({operation, dir.path(), QString::number(n)});
        QVERIFY2(code == -1, qPrintable(u"fsync %1 of %2: %3"_qs.arg(n).arg(syncs).arg(printed)));
        ++g_crashCases;

        const Status restarted = bootstrapStorage(paths, defaultDatabasePassword());
        QVERIFY2(restarted, qPrintable(u"fsync %1: %2"_qs.arg(n).arg(restarted.toString())));
        verifySound(paths);
        if (QTest::currentTestFailed())
            return;
        const QList<Row> rows = teachers(paths);
        if (bootstrap)
            QVERIFY(rows.isEmpty());
        else
            QVERIFY2(rows == before() || rows == after(op, true),
                     qPrintable(u"fsync %1: %2 rows"_qs.arg(n).arg(rows.size())));
    }
}

// A book as a crash during the very first start can leave it: an empty book file (with its journal) and an empty flag
// file. Such a book holds nothing to protect, so the start makes it.
void TestStorageFaults::emptyBookLeftByACrashIsMadeAgain()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(scenario::writeFile(paths.database(), {}));
    QVERIFY(scenario::writeFile(paths.database() + u"-journal"_qs, {}));
    QVERIFY(scenario::writeFile(paths.flagFile(), {}));
    const Status started = bootstrapStorage(paths, defaultDatabasePassword());
    QVERIFY2(started, qPrintable(started.toString()));
    verifySound(paths);
    QVERIFY(teachers(paths).isEmpty());
}

// A made book whose file is empty (or holds no table) is named as such, with its path, by the views that open it.
void TestStorageFaults::emptyBookFileIsCalledEmpty()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()));
    QVERIFY(scenario::writeFile(paths.database(), {}));
    BookSession session(paths, defaultDatabasePassword());
    Adodc adodc;
    const Status opened = scenario::openTeachers(session, adodc);
    QVERIFY(!opened);
    QCOMPARE(opened.code(), Status::Code::DatabaseEmpty);
    QCOMPARE(opened.details().path, paths.database());
    QVERIFY(!adodc.recordset()->isOpen());
}

// A helper adds teachers with photos in a loop and is killed at seeded moments; every row it reported stored is
// there and whole, no row holds part of a photo, and no staging table outlives the next start.
void TestStorageFaults::killedWhileAddingPhotosNeverLeavesHalfARow()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()));
    const QString logPath = dir.filePath(u"stored.log"_qs);
    QRandomGenerator random(20260513);
    int kills = 0;
    for (int run = 0; run < 20; ++run) {
        QProcess child;
        child.start(QStringLiteral(STORAGE_CHILD), {u"loop"_qs, dir.path(), logPath, QString::number(run * 100000)});
        QVERIFY(child.waitForStarted());
        // Into the loop, at a different moment each time.
        QVERIFY(child.waitForReadyRead(120000));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QTest::qWait(50 + int(random.bounded(700)));
        QVERIFY2(child.state() == QProcess::Running,
                 qPrintable(u"run %1: the helper ended by itself (%2): %3"_qs.arg(run).arg(child.exitCode())
                                .arg(QString::fromLocal8Bit(child.readAllStandardError()))));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        ++kills;

        const Status restarted = bootstrapStorage(paths, defaultDatabasePassword());
        QVERIFY2(restarted, qPrintable(restarted.toString()));
        verifySound(paths);
        if (QTest::currentTestFailed())
            return;
        QHash<int, QByteArray> stored;
        for (const Row& row : teachers(paths)) {
            bool number = false;
            const int n = row.name.toInt(&number);
            QVERIFY2(number, qPrintable(row.name));
            QVERIFY2(row.photo == scenario::loopPhoto(n),
                     qPrintable(u"row %1 holds a photo of %2 bytes"_qs.arg(n).arg(row.photo.size())));
            stored.insert(n, row.photo);
        }
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> logged = log.readAll().split('\n');
        for (const QByteArray& line : logged) {
            if (!line.isEmpty())
                QVERIFY2(stored.contains(line.toInt()), line.constData());
        }
    }
    qInfo("kills survived: %d, rows stored: %lld", kills, qlonglong(teachers(paths).size()));
}

QTEST_GUILESS_MAIN(TestStorageFaults)
#include "tst_storagefaults.moc"
