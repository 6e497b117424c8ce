/*
 * Exercises the system wipe end to end on a temporary folder. initialiseSystem() asks a question
 * through a FakePrompt, calls a close callback, runs the wipe steps, shows a message and calls an
 * end callback. finishInitialisation() and bootstrapStorage() then settle the next start. init()
 * gives each test function a fresh folder and AppPaths and fills it with a real book, and
 * cleanup() drops both. FakePrompt plays queued answers and records every prompt shown, so the
 * tests compare both the files left on disk and the exact questions and messages. Some tests turn
 * a file into a non-empty folder to make its deletion fail.
 */
#include "core/common/Settings.h"
#include "TestFiles.h"

#include "core/shell/SystemWipe.h"
#include "gui/shell/Initialise.h"
#include "gui/text/Messages.h"
#include "fakes/FakePrompt.h"
#include "core/storage/Adodc.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"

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
    // Hidden and system entries are listed too, so a hidden media file left behind would show up
    // in a comparison.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Folders end in "/" and files carry their size, so a file rewritten with other content is
        // also caught.
        entries << QDir(root).relativeFilePath(info.filePath()) +
                       (info.isDir() ? QStringLiteral("/") : QStringLiteral(" %1").arg(info.size()));
    }
    // Sorted, so comparisons do not depend on the order the iterator visits entries.
    entries.sort();
    return entries;
}

// Returns -1 when the statement cannot be prepared or yields no row, so a missing table never
// passes for an empty one.
int rowCount(Database& db, const QString& table)
{
    Result<Statement> st = db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table)));
    if (!st)
        return -1;
    Result<bool> row = st->step();
    // The step must both succeed and produce a row before the count is read.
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
    void whatStaysIsNamedAndMarked_data();
    void whatStaysIsNamedAndMarked();
    void nextStartMakesAFreshBook();
    void nextStartSettlesAnUnfinishedWipe_data();
    void nextStartSettlesAnUnfinishedWipe();
    void nextStartThatStillCannotRemoveEnds();

private:
    // A real book: database with a teacher, flag, media files (one hidden, one without extension), introduction.
    void makeBook();

    // Owns the temporary folder that holds the whole book for one test function.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Paths of the book's files, built from the temporary folder's path.
    std::unique_ptr<AppPaths> m_paths;
};

void TestSystemWipe::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_paths = std::make_unique<AppPaths>(m_dir->path());
    makeBook();
}

void TestSystemWipe::cleanup()
{
    // Released in the reverse order of creation, so the paths go before the folder they point
    // into.
    m_paths.reset();
    m_dir.reset();
}

void TestSystemWipe::makeBook()
{
    // Makes the storage with the default password, so the database exists and can be opened below.
    QVERIFY(bootstrapStorage(*m_paths, defaultDatabasePassword()).isOk());
    {
        Result<Database> db = Database::open(m_paths->database(), defaultDatabasePassword());
        QVERIFY(db.isOk());
        // One teacher row lets later tests tell a kept book from a freshly made one.
        QVERIFY(db->exec(QStringLiteral("INSERT INTO teacher (\"姓名\") VALUES ('张老师')")).isOk());
        QCOMPARE(rowCount(db.value(), QStringLiteral("teacher")), 1);
    }
    // The media files differ in size (1000 and 2000 bytes), and the hidden and extension-less ones
    // check that every file in a media folder is deleted, whatever its name.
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
    // With an empty queue the row stands for closing the box without answering.
    QTest::newRow("box closed") << QList<Prompt::Answer>{}; // the fake answers No when it has no answer
}

void TestSystemWipe::answerNoChangesNothing()
{
    QFETCH(QList<Prompt::Answer>, answers);
    FakePrompt prompt;
    for (Prompt::Answer a : answers)
        prompt.answers.enqueue(a);
    const QStringList before = tree(m_paths->folder());
    int closed = 0;
    int ended = 0;

    // The two callbacks only count calls, to prove that a No reaches neither closing nor ending.
    const InitialiseOutcome outcome = initialiseSystem(
        prompt, *m_paths, [&] { ++closed; }, [&] { ++ended; });

    QVERIFY(!outcome.confirmed);
    QVERIFY(outcome.steps.isEmpty());
    QCOMPARE(tree(m_paths->folder()), before);
    QCOMPARE(closed, 0);
    QCOMPARE(ended, 0);
    // Exactly one question is shown, with No as its default button, so pressing Enter does not
    // wipe.
    QCOMPARE(prompt.shown.size(), 1);
    const FakePrompt::Shown& q = prompt.shown.first();
    QCOMPARE(q.kind, FakePrompt::Shown::Kind::Question);
    QCOMPARE(q.text, QStringLiteral("删除后文件将全部丢失，你确认吗？"));
    QCOMPARE(q.title, QStringLiteral("警告"));
    QCOMPARE(q.icon, Prompt::Icon::None);
    QCOMPARE(q.defaultButton, Prompt::Answer::No);
}

void TestSystemWipe::answerYesWipesEverything_data()
{
    // Names a media folder that gets a sub-folder holding a file plus an empty sub-folder. The
    // wipe deletes files only, so both sub-folders and the media folder itself stay.
    QTest::addColumn<QString>("subFolderIn"); // "", "music" or "vidio"
    QTest::addColumn<QStringList>("missing"); // removed before the command runs
    QTest::newRow("whole book") << QString() << QStringList();
    QTest::newRow("sub-folder in music") << QStringLiteral("music") << QStringList();
    QTest::newRow("sub-folder in vidio") << QStringLiteral("vidio") << QStringList();
    // These rows delete parts of the book first, to show that a missing file or folder is not
    // reported as a failure.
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
    if (!subFolderIn.isEmpty()) {
        QVERIFY(QDir(root + QLatin1Char('/') + subFolderIn).mkdir(QStringLiteral("班会")));
        QVERIFY(writeBytes(root + QLatin1Char('/') + subFolderIn + QStringLiteral("/班会/keep.wav"), "x"));
        QVERIFY(QDir(root + QLatin1Char('/') + subFolderIn).mkdir(QStringLiteral("empty")));
    }
    // A folder needs removeRecursively, and a file needs QFile::remove.
    for (const QString& name : missing) {
        const QString path = root + QLatin1Char('/') + name;
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }

    // A record view holds the book open until the command closes it.
    BookSession session(*m_paths, defaultDatabasePassword());
    Adodc view;
    view.setSession(&session);
    view.setRecordSource(QStringLiteral("teacher"));
    const bool databaseThere = QFile::exists(m_paths->database());
    if (databaseThere) {
        QVERIFY(session.open().isOk());
        QVERIFY(view.refresh().isOk());
    }

    FakePrompt prompt;
    prompt.answers.enqueue(Prompt::Answer::Yes);
    QStringList order;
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
            // The end callback runs only after the closing message has been shown.
            QCOMPARE(prompt.messages().size(), 1); // the program ends after the user has read the message
        });

    QVERIFY(outcome.confirmed);
    // leftBehind stays empty even in the sub-folder rows, where a media folder survives; that
    // failure shows only in its step.
    QVERIFY(outcome.leftBehind.isEmpty());
    QCOMPARE(order, (QStringList{QStringLiteral("close"), QStringLiteral("end")}));
    QVERIFY(!view.isConnected());

    // Worked example for "music": the tree is gmhelp.chm 1, music/, music/empty/, music/班会/ and
    // music/班会/keep.wav 1.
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

    // The question and the closing message, the latter with the Information icon.
    QCOMPARE(prompt.shown.size(), 2);
    const FakePrompt::Shown& done = prompt.shown.last();
    QCOMPARE(done.kind, FakePrompt::Shown::Kind::Message);
    QCOMPARE(done.text, QStringLiteral("请重新启动本系统"));
    QCOMPARE(done.title, QStringLiteral("提示"));
    QCOMPARE(done.icon, Prompt::Icon::Information);
}

void TestSystemWipe::stepsInOrder()
{
    // Calls the wipe directly, without question or callbacks, to check the order of the steps. The
    // flag file goes first, then the database, the files of both media folders and the
    // introduction, and only then the now empty folders.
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
    QCOMPARE(steps[0].removed, QStringList{m_paths->flagFile()});
    // Three files in music: the wav, .hidden and noextension.
    QCOMPARE(steps[2].removed.size(), 3); // the hidden file and the one without extension too
    QCOMPARE(steps[3].removed.size(), 1);
    QCOMPARE(steps[5].removed, QStringList{m_paths->musicFolder()});
}

void TestSystemWipe::whatStaysIsNamedAndMarked_data()
{
    // Paths (relative to the folder) made into folders that hold a file: nothing deletes them, even as root.
    QTest::addColumn<QStringList>("undeletable");
    QTest::newRow("database") << QStringList{u"gm.mdb"_qs};
    QTest::newRow("introduction") << QStringList{u"sys.txt"_qs};
    QTest::newRow("database and introduction") << QStringList{u"gm.mdb"_qs, u"sys.txt"_qs};
    QTest::newRow("flag file") << QStringList{u"system.dat"_qs};
}

// A wipe that cannot remove a path goes on with the others, names each path that stays instead of claiming
// success, marks the flag file for the next start, and still ends the program.
void TestSystemWipe::whatStaysIsNamedAndMarked()
{
    QFETCH(QStringList, undeletable);
    QStringList expected;
    // expected keeps the row's order, which is the order leftBehind must report.
    for (const QString& name : undeletable) {
        const QString path = m_paths->folder() + QLatin1Char('/') + name;
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(writeBytes(path + QStringLiteral("/inside"), "x"));
        expected << path;
    }
    // A stale journal next to the database goes whatever happens to the database.
    QVERIFY(writeBytes(m_paths->database() + QStringLiteral("-journal"), "x"));

    FakePrompt prompt;
    prompt.answers.enqueue(Prompt::Answer::Yes);
    bool ended = false;
    // An empty close callback is accepted; the end callback must still run although the wipe did
    // not finish.
    const InitialiseOutcome outcome = initialiseSystem(prompt, *m_paths, {}, [&] { ended = true; });

    QVERIFY(ended);
    QCOMPARE(outcome.leftBehind, expected);
    QCOMPARE(prompt.messages().size(), 1);
    const FakePrompt::Shown told = prompt.messages().first();
    // The message is not the done text. It starts with the incomplete text for the listed paths,
    // and each path appears in it.
    QVERIFY(told.text != text::initialiseDoneText());
    QVERIFY2(told.text.startsWith(text::initialiseIncompleteText(expected)), qPrintable(told.text));
    for (const QString& path : expected)
        QVERIFY2(told.text.contains(path), qPrintable(told.text));
    QCOMPARE(told.icon, Prompt::Icon::Critical);
    QCOMPARE(told.title, u"错误"_qs);

    // A flag file that is a folder cannot hold the mark; the next start then fails on it (see the bootstrap).
    if (!undeletable.contains(u"system.dat"_qs))
        QCOMPARE(readDatabaseFlag(m_paths->flagFile()), kFlagWipeIncomplete);
    for (const QString& path : expected)
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isFile());
    // Every other part goes in any case: the journal, both media folders and, unless it stayed,
    // the introduction.
    QVERIFY(!QFileInfo::exists(m_paths->database() + QStringLiteral("-journal")));
    QVERIFY(!QFileInfo::exists(m_paths->musicFolder()));
    QVERIFY(!QFileInfo::exists(m_paths->videoFolder()));
    if (!undeletable.contains(u"sys.txt"_qs))
        QVERIFY(!QFileInfo::exists(m_paths->introduction()));
}

void TestSystemWipe::nextStartMakesAFreshBook()
{
    FakePrompt prompt;
    prompt.answers.enqueue(Prompt::Answer::Yes);
    // Empty callbacks: only the disk state after the wipe matters here.
    QVERIFY(initialiseSystem(prompt, *m_paths, {}, {}).confirmed);
    // After a complete wipe the flag reads 0, and bootstrapping afterwards sets it to 1.
    QCOMPARE(readDatabaseFlag(m_paths->flagFile()), qint16(0));

    QVERIFY(bootstrapStorage(*m_paths, defaultDatabasePassword()).isOk());
    QCOMPARE(readDatabaseFlag(m_paths->flagFile()), qint16(1));
    // The media folders come back empty, hidden files included, and the introduction is not
    // recreated.
    QVERIFY(QDir(m_paths->musicFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QDir(m_paths->videoFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!QFile::exists(m_paths->introduction()));
    Result<Database> db = Database::open(m_paths->database(), defaultDatabasePassword());
    QVERIFY(db.isOk());
    // Each table must exist and be empty; rowCount() would give -1 for a table that is missing.
    for (const QString& table : {QStringLiteral("teacher"), QStringLiteral("class"), QStringLiteral("school")})
        QCOMPARE(rowCount(db.value(), table), 0);
}

void TestSystemWipe::nextStartSettlesAnUnfinishedWipe_data()
{
    QTest::addColumn<bool>("databaseStays"); // the book survived the wipe (a file the system would not delete)
    QTest::addColumn<Prompt::Answer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("teachersAfter"); // what the book opened after the start holds
    // introductionStays is derived as asked && !databaseStays, so the third row restores only the
    // introduction and the last row restores nothing and expects no question.
    QTest::newRow("book stays, remove it") << true << Prompt::Answer::Yes << true << QStringList{};
    QTest::newRow("book stays, keep it") << true << Prompt::Answer::No << true << QStringList{u"张老师"_qs};
    QTest::newRow("only the introduction stays, remove it")
        << false << Prompt::Answer::Yes << true << QStringList{};
    QTest::newRow("nothing stays any more") << false << Prompt::Answer::No << false << QStringList{};
}

// What a wipe that could not finish leaves (the flag file marked, part of the book still there) is never taken for
// a book without asking: Yes removes it and a new book is made, No keeps it and it is opened as the book.
void TestSystemWipe::nextStartSettlesAnUnfinishedWipe()
{
    QFETCH(bool, databaseStays);
    QFETCH(Prompt::Answer, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, teachersAfter);
    const bool introductionStays = asked && !databaseStays;
    // The book's bytes are saved before the wipe, so the database can be put back afterwards as if
    // it had not been deleted.
    const QByteArray book = readBytes(m_paths->database());
    FakePrompt wipePrompt;
    wipePrompt.answers.enqueue(Prompt::Answer::Yes);
    QVERIFY(initialiseSystem(wipePrompt, *m_paths, {}, {}).leftBehind.isEmpty());
    // What a wipe leaves when the system would not delete some of the files.
    QVERIFY(writeDatabaseFlag(m_paths->flagFile(), kFlagWipeIncomplete).isOk());
    if (databaseStays)
        QVERIFY(writeBytes(m_paths->database(), book));
    if (introductionStays)
        QVERIFY(writeBytes(m_paths->introduction(), "{\\rtf1 }"));

    FakePrompt prompt;
    prompt.answers.enqueue(answer);
    // Settling succeeds in every row, and no message is shown.
    QVERIFY(finishInitialisation(prompt, *m_paths));
    QCOMPARE(prompt.questions().size(), asked ? 1 : 0);
    QVERIFY(prompt.messages().isEmpty());
    if (asked) {
        const FakePrompt::Shown q = prompt.questions().first();
        QCOMPARE(q.defaultButton, Prompt::Answer::No);
        QCOMPARE(q.title, u"警告"_qs);
        // The question names the part that stays: the database if it is there, otherwise the
        // introduction.
        QVERIFY2(q.text.contains(databaseStays ? m_paths->database() : m_paths->introduction()), qPrintable(q.text));
    }
    // The introduction survives only if it stayed and the answer was No.
    QCOMPARE(QFileInfo::exists(m_paths->introduction()), introductionStays && answer == Prompt::Answer::No);

    QVERIFY(bootstrapStorage(*m_paths, defaultDatabasePassword()).isOk());
    // Whatever the answer, the next bootstrap ends with the flag saying a book was made.
    QCOMPARE(readDatabaseFlag(m_paths->flagFile()), kFlagBookMade);
    Result<Database> db = Database::open(m_paths->database(), defaultDatabasePassword());
    QVERIFY(db.isOk());
    Result<Statement> names = db->prepare(u"SELECT 姓名 FROM teacher"_qs);
    QStringList teachers;
    // Steps until no further row comes back.
    while (names->step().value())
        teachers << names->column(0).toString();
    // Worked example: with the book kept on No, the list is exactly the one teacher from makeBook;
    // in all other rows a new book has no teachers.
    QCOMPARE(teachers, teachersAfter);
}

// A book that still cannot be removed ends the start again, naming it, and keeps the mark.
void TestSystemWipe::nextStartThatStillCannotRemoveEnds()
{
    // The database becomes a non-empty folder, which the wipe and the later settling both fail to
    // remove.
    QVERIFY(QFile::remove(m_paths->database()));
    QVERIFY(QDir().mkdir(m_paths->database()));
    QVERIFY(writeBytes(m_paths->database() + QStringLiteral("/inside"), "x"));
    FakePrompt wipePrompt;
    wipePrompt.answers.enqueue(Prompt::Answer::Yes);
    QCOMPARE(initialiseSystem(wipePrompt, *m_paths, {}, {}).leftBehind, QStringList{m_paths->database()});

    FakePrompt prompt;
    prompt.answers.enqueue(Prompt::Answer::Yes);
    // Answering Yes cannot remove it: settling returns false, shows the incomplete text naming the
    // database, keeps the wipe-incomplete mark, and the bootstrap then fails.
    QVERIFY(!finishInitialisation(prompt, *m_paths));
    QCOMPARE(prompt.questions().size(), 1);
    QCOMPARE(prompt.messages().size(), 1);
    QCOMPARE(prompt.messages().first().text, text::initialiseIncompleteText({m_paths->database()}));
    QCOMPARE(readDatabaseFlag(m_paths->flagFile()), kFlagWipeIncomplete);
    QVERIFY(!bootstrapStorage(*m_paths, defaultDatabasePassword()).isOk());
}

QTEST_GUILESS_MAIN(TestSystemWipe)
#include "tst_systemwipe.moc"
