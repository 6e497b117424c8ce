/*
 * Tests the command that wipes the book's storage. initialiseSystem asks one question through a
 * FakePrompt, and only on Yes does it call the close callback, run the steps that wipeStorage also
 * runs, show a closing message and then call the end callback. Before each test, init builds a
 * complete book in a fresh temporary folder, plus an unrelated help file that must survive the
 * wipe. The tests compare sorted folder listings from tree, and check the InitialiseOutcome's
 * WipeStep records with their removed and failed paths.
 */
#include "TestFiles.h"

#include "app/SystemWipe.h"
#include "fakes/FakePrompt.h"
#include "storage/Adodc.h"
#include "storage/Bootstrap.h"
#include "storage/Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

namespace {

// Every file and folder below root, relative, with the size of each file.
QStringList tree(const QString& root)
{
    QStringList entries;
    // Hidden and System are included so that files such as ".hidden" are listed, and
    // NoDotAndDotDot keeps "." and ".." out of the listing.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A folder is written as "music/" and a file as its path and byte count, such as
        // "gmhelp.chm 1", so any change in a file's size also shows up.
        entries << QDir(root).relativeFilePath(info.filePath()) +
                       (info.isDir() ? QStringLiteral("/") : QStringLiteral(" %1").arg(info.size()));
    }
    // Sorting makes the listing independent of the iterator's order, so two listings can be
    // compared with QCOMPARE.
    entries.sort();
    return entries;
}

// Returns -1 when the statement cannot be prepared or gives no row, so a missing table reads
// differently from an empty one (0).
int rowCount(Database& db, const QString& table)
{
    Result<Statement> st = db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table)));
    if (!st)
        return -1;
    Result<bool> row = st->step();
    // A Result of true from step means a row is ready. The count is then read from column 0.
    return row && row.value() ? int(st->columnInt64(0)) : -1;
}

} // namespace

class TestSystemWipe : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answerNoChangesNothing_data();
    void answerNoChangesNothing();
    void answerYesWipesEverything_data();
    void answerYesWipesEverything();
    void stepsInOrder();
    void failuresAreIgnored();
    void nextStartMakesAFreshBook();

private:
    // A real book: database with a teacher, flag, media files (one hidden, one without extension), introduction.
    void makeBook();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppPaths> m_paths;
};

// Each test function gets its own folder and book, so a wipe in one test never affects the next.
void TestSystemWipe::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_paths = std::make_unique<AppPaths>(m_dir->path());
    makeBook();
}

void TestSystemWipe::cleanup()
{
    // m_paths is released before m_dir, whose destruction deletes the whole temporary folder.
    m_paths.reset();
    m_dir.reset();
}

void TestSystemWipe::makeBook()
{
    // bootstrapStorage creates the flag file, the database and the media folders.
    // nextStartMakesAFreshBook reads the flag as 1 after this call.
    QVERIFY(bootstrapStorage(*m_paths, defaultDatabasePassword()).isOk());
    {
        // The block ends the Database's lifetime before the files are written, so the tests start
        // with no connection open from here.
        Result<Database> db = Database::open(m_paths->database(), defaultDatabasePassword());
        QVERIFY(db.isOk());
        QVERIFY(db->exec(QStringLiteral("INSERT INTO teacher (\"姓名\") VALUES ('张老师')")).isOk());
        QCOMPARE(rowCount(db.value(), QStringLiteral("teacher")), 1);
    }
    // The music folder gets three files and the video folder gets one. stepsInOrder counts these
    // in the removed lists of steps 2 and 3.
    QVERIFY(writeBytes(m_paths->musicFolder() + QStringLiteral("/张三.wav"), QByteArray(1000, 'a')));
    QVERIFY(writeBytes(m_paths->musicFolder() + QStringLiteral("/.hidden"), "x"));
    QVERIFY(writeBytes(m_paths->musicFolder() + QStringLiteral("/noextension"), "x"));
    QVERIFY(writeBytes(m_paths->videoFolder() + QStringLiteral("/毕业.avi"), QByteArray(2000, 'v')));
    QVERIFY(writeBytes(m_paths->introduction(), QByteArrayLiteral("{\\rtf1 }")));
    // Files of the folder that are not the book's own stay out of reach.
    QVERIFY(writeBytes(m_paths->folder() + QStringLiteral("/gmhelp.chm"), "x"));
}

void TestSystemWipe::answerNoChangesNothing_data()
{
    QTest::addColumn<QList<Prompt::Answer>>("answers");
    QTest::newRow("No") << QList<Prompt::Answer>{Prompt::Answer::No};
    QTest::newRow("box closed") << QList<Prompt::Answer>{}; // the fake answers No when it has no answer
}

void TestSystemWipe::answerNoChangesNothing()
{
    QFETCH(QList<Prompt::Answer>, answers);
    FakePrompt prompt;
    for (Prompt::Answer a : answers)
        prompt.answers.enqueue(a);
    // This listing is taken before the call, so a No answer can be shown to leave every file and
    // size unchanged.
    const QStringList before = tree(m_paths->folder());
    int closed = 0;
    int ended = 0;

    // The counters record whether the close and end callbacks ran. Declining must call neither of
    // them.
    const InitialiseOutcome outcome = initialiseSystem(
        prompt, *m_paths, [&] { ++closed; }, [&] { ++ended; });

    QVERIFY(!outcome.confirmed);
    QVERIFY(outcome.steps.isEmpty());
    QCOMPARE(tree(m_paths->folder()), before);
    QCOMPARE(closed, 0);
    QCOMPARE(ended, 0);
    // Only the question is shown. No closing message follows a No.
    QCOMPARE(prompt.shown.size(), 1);
    const FakePrompt::Shown& q = prompt.shown.first();
    QCOMPARE(q.kind, FakePrompt::Shown::Kind::Question);
    QCOMPARE(q.text, QStringLiteral("删除后文件将全部丢失，你确认吗？"));
    QCOMPARE(q.title, QStringLiteral("警告"));
    QCOMPARE(q.icon, Prompt::Icon::None);
    // No is the default button, so confirming the dialog without choosing does not wipe the book.
    QCOMPARE(q.defaultButton, Prompt::Answer::No);
}

void TestSystemWipe::answerYesWipesEverything_data()
{
    QTest::addColumn<QString>("subFolderIn"); // "", "music" or "vidio"
    QTest::addColumn<QStringList>("missing"); // removed before the command runs
    QTest::newRow("whole book") << QString() << QStringList();
    QTest::newRow("sub-folder in music") << QStringLiteral("music") << QStringList();
    QTest::newRow("sub-folder in vidio") << QStringLiteral("vidio") << QStringList();
    // In these rows, parts are deleted beforehand. The loop at the end checks that a part which is
    // already gone is never reported as failed.
    QTest::newRow("database and introduction missing")
        << QString() << QStringList{QStringLiteral("gm.mdb"), QStringLiteral("sys.txt")};
    QTest::newRow("flag and media folders missing")
        << QString() << QStringList{QStringLiteral("system.dat"), QStringLiteral("music"), QStringLiteral("vidio")};
    QTest::newRow("everything missing")
        << QString()
        << QStringList{QStringLiteral("system.dat"), QStringLiteral("gm.mdb"), QStringLiteral("music"),
                       QStringLiteral("vidio"), QStringLiteral("sys.txt")};
}

void TestSystemWipe::answerYesWipesEverything()
{
    QFETCH(QString, subFolderIn);
    QFETCH(QStringList, missing);
    const QString root = m_paths->folder();
    // A sub-folder holding a file, and an empty sub-folder, are placed inside a media folder. The
    // expected listing shows that neither is deleted and that the media folder itself stays.
    if (!subFolderIn.isEmpty()) {
        QVERIFY(QDir(root + QLatin1Char('/') + subFolderIn).mkdir(QStringLiteral("班会")));
        QVERIFY(writeBytes(root + QLatin1Char('/') + subFolderIn + QStringLiteral("/班会/keep.wav"), "x"));
        QVERIFY(QDir(root + QLatin1Char('/') + subFolderIn).mkdir(QStringLiteral("empty")));
    }
    for (const QString& name : missing) {
        const QString path = root + QLatin1Char('/') + name;
        // Names may be folders ("music") or files ("gm.mdb"), so each one is removed in the way
        // that fits it.
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }

    // A record view holds the book open until the command closes it.
    Adodc view;
    view.setPassword(defaultDatabasePassword());
    view.setConnectionString(Adodc::connectionStringFor(m_paths->database()));
    view.setRecordSource(QStringLiteral("teacher"));
    // The view is opened only when the database file exists. With "gm.mdb" removed, there is
    // nothing to connect to.
    const bool databaseThere = QFile::exists(m_paths->database());
    if (databaseThere)
        QVERIFY(view.refresh().isOk());

    FakePrompt prompt;
    prompt.answers.enqueue(Prompt::Answer::Yes);
    QStringList order;
    // The close callback checks that the database has not been deleted yet and that no message has
    // been shown. The end callback checks that exactly one message was shown. Together they pin
    // the order: close, wipe, message, end.
    const InitialiseOutcome outcome = initialiseSystem(
        prompt, *m_paths,
        [&] {
            order << QStringLiteral("close");
            // Connections are closed before anything is deleted.
            QCOMPARE(QFile::exists(m_paths->database()), databaseThere);
            QCOMPARE(prompt.messages().size(), 0);
            view.close();
        },
        [&] {
            order << QStringLiteral("end");
            QCOMPARE(prompt.messages().size(), 1); // the program ends after the user has read the message
        });

    QVERIFY(outcome.confirmed);
    // Each callback runs exactly once, with close before end.
    QCOMPARE(order, (QStringList{QStringLiteral("close"), QStringLiteral("end")}));
    QVERIFY(!view.isConnected());

    // The help file is the only entry left outside the book's own parts. The kept sub-folder rows
    // add the media folder and its contents.
    QStringList expected{QStringLiteral("gmhelp.chm 1")};
    if (!subFolderIn.isEmpty()) {
        expected << subFolderIn + QLatin1Char('/') << subFolderIn + QStringLiteral("/empty/")
                 << subFolderIn + QStringLiteral("/班会/") << subFolderIn + QStringLiteral("/班会/keep.wav 1");
        expected.sort();
    }
    QCOMPARE(tree(root), expected);

    // Only the folder that still holds a sub-folder fails to go; nothing else is reported as failed.
    const QString keptFolder = subFolderIn.isEmpty() ? QString() : root + QLatin1Char('/') + subFolderIn;
    for (const WipeStep& step : outcome.steps) {
        const bool keeps = step.action == WipeStep::Action::RemoveFolder && step.path == keptFolder;
        QCOMPARE(step.failed, keeps ? QStringList{keptFolder} : QStringList());
    }

    // The question comes first and the closing message second.
    QCOMPARE(prompt.shown.size(), 2);
    const FakePrompt::Shown& done = prompt.shown.last();
    QCOMPARE(done.kind, FakePrompt::Shown::Kind::Message);
    QCOMPARE(done.text, QStringLiteral("请重新启动本系统"));
    QCOMPARE(done.title, QStringLiteral("提示"));
    QCOMPARE(done.icon, Prompt::Icon::Information);
}

void TestSystemWipe::stepsInOrder()
{
    // wipeStorage is called directly, with no prompt or callbacks. It returns the seven steps in a
    // fixed order: the flag, the database, the files of each media folder, the introduction, and
    // then the two folder removals.
    const QList<WipeStep> steps = wipeStorage(*m_paths);
    using A = WipeStep::Action;
    const QList<QPair<A, QString>> expected{
        {A::DeleteFile, m_paths->flagFile()},       {A::DeleteFile, m_paths->database()},
        {A::DeleteFilesIn, m_paths->musicFolder()}, {A::DeleteFilesIn, m_paths->videoFolder()},
        {A::DeleteFile, m_paths->introduction()},   {A::RemoveFolder, m_paths->musicFolder()},
        {A::RemoveFolder, m_paths->videoFolder()},
    };
    QCOMPARE(steps.size(), expected.size());
    for (int k = 0; k < steps.size(); ++k) {
        QCOMPARE(steps[k].action, expected[k].first);
        QCOMPARE(steps[k].path, expected[k].second);
        QVERIFY(steps[k].failed.isEmpty());
    }
    // A step's removed list names the paths that actually went, such as the flag file itself.
    QCOMPARE(steps[0].removed, QStringList{m_paths->flagFile()});
    QCOMPARE(steps[2].removed.size(), 3); // the hidden file and the one without extension too
    QCOMPARE(steps[3].removed.size(), 1);
    // The folder removal reports the folder path, which is now empty after step 2.
    QCOMPARE(steps[5].removed, QStringList{m_paths->musicFolder()});
}

// A step that fails is noted and the others still run; the closing message and the end follow.
void TestSystemWipe::failuresAreIgnored()
{
    // A folder where the introduction should be, and a stale journal next to the database.
    QVERIFY(QFile::remove(m_paths->introduction()));
    // A folder stands at the introduction's path, so step 4 (DeleteFile) fails on it, and the
    // folder and the file inside it both remain.
    QVERIFY(QDir().mkdir(m_paths->introduction()));
    QVERIFY(writeBytes(m_paths->introduction() + QStringLiteral("/inside"), "x"));
    // The database step also removes this "-journal" file next to the database, as its removed
    // list shows further down.
    QVERIFY(writeBytes(m_paths->database() + QStringLiteral("-journal"), "x"));

    FakePrompt prompt;
    prompt.answers.enqueue(Prompt::Answer::Yes);
    bool ended = false;
    // The close callback is empty here, so the command must run without it.
    const InitialiseOutcome outcome = initialiseSystem(prompt, *m_paths, {}, [&] { ended = true; });

    QVERIFY(ended);
    QCOMPARE(prompt.messages().size(), 1);
    // All seven steps still run after step 4 fails, and both media folders are removed.
    QCOMPARE(outcome.steps.size(), 7);
    QCOMPARE(outcome.steps[4].failed, QStringList{m_paths->introduction()});
    QVERIFY(QFileInfo(m_paths->introduction() + QStringLiteral("/inside")).isFile());
    QVERIFY(outcome.steps[1].removed.contains(m_paths->database() + QStringLiteral("-journal")));
    QVERIFY(!QFileInfo::exists(m_paths->database() + QStringLiteral("-journal")));
    QVERIFY(!QFileInfo::exists(m_paths->musicFolder()));
    QVERIFY(!QFileInfo::exists(m_paths->videoFolder()));
}

void TestSystemWipe::nextStartMakesAFreshBook()
{
    FakePrompt prompt;
    prompt.answers.enqueue(Prompt::Answer::Yes);
    // The wipe deletes the flag file, and readDatabaseFlag then reads 0.
    QVERIFY(initialiseSystem(prompt, *m_paths, {}, {}).confirmed);
    QCOMPARE(readDatabaseFlag(m_paths->flagFile()), qint16(0));

    // Bootstrapping again sets the flag to 1, creates empty media folders and a database with
    // empty tables, and writes no introduction.
    QVERIFY(bootstrapStorage(*m_paths, defaultDatabasePassword()).isOk());
    QCOMPARE(readDatabaseFlag(m_paths->flagFile()), qint16(1));
    QVERIFY(QDir(m_paths->musicFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QDir(m_paths->videoFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!QFile::exists(m_paths->introduction()));
    Result<Database> db = Database::open(m_paths->database(), defaultDatabasePassword());
    QVERIFY(db.isOk());
    for (const QString& table : {QStringLiteral("teacher"), QStringLiteral("class"), QStringLiteral("school")})
        QCOMPARE(rowCount(db.value(), table), 0);
}

// The tests use no widgets, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestSystemWipe)
#include "tst_systemwipe.moc"
