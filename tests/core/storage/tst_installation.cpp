// Where the program finds what it ships and where it keeps the book, from its build folder, a folder of its own
// and an installation under a prefix.
#include "core/storage/Database.h"
#include "core/storage/Installation.h"
#include "core/common/Settings.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/FolderSwap.h"
#include "SmallBook.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace mb;

namespace {

// User and group id that setpriv switches the start-up child to when the test runs as root.
constexpr int kNobody = 65534;

// An effective user id of 0 means the test runs as root.
bool isRoot()
{
    return ::geteuid() == 0;
}

// Whether the user the start-up runs as may write into the folder. Root may write anywhere, so the start-up runs
// as nobody when the test runs as root, and the folders stay root's.
void allowWriting(const QString& folder, bool allowed)
{
    using P = QFileDevice;
    // Every folder stays readable and enterable by all; only the write bits change.
    const QFileDevice::Permissions readable = P::ReadOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup | P::ReadOther |
                                              P::ExeOther;
    QFileDevice::Permissions p = readable;
    // As root, the child runs as nobody, who does not own the folder, so the group and other write
    // bits decide for it; root keeps the owner's write bit either way.
    if (allowed)
        p |= isRoot() ? P::WriteOwner | P::WriteGroup | P::WriteOther : P::WriteOwner;
    else if (isRoot())
        p |= P::WriteOwner;
    QVERIFY(QFile::setPermissions(folder, p));
}


// The hidden staging folders a copy may leave beside or in a folder.
QStringList stagingLeftIn(const QString& folder)
{
    // QDir::Hidden is needed, or hidden staging names would not be listed.
    return QDir(folder).entryList({kSwapFolderPrefix + u"*"_qs}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class TestInstallation : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void bookFolderFollowsTheLayout_data();
    void bookFolderFollowsTheLayout();
    void dataFolderThatCannotBeMadeIsReported();
    void startKeepsTheBookWhereItCanWrite_data();
    void startKeepsTheBookWhereItCanWrite();
    void unwritableBookIsFound_data();
    void unwritableBookIsFound();
    void unwritableBookIsFoundByTheFileSystem();
    void bookIsCopiedWhole_data();
    void bookIsCopiedWhole();
    void bookInTheDataFolderIsNeverReplaced();

private:
    // What a start-up run reported: its outcome word, the book folder and the teacher count; on
    // failure, outcome holds only the error text and teachers stays -1.
    struct Start {
        QString outcome;
        QString folder;
        int teachers = -1;
    };
    // Runs the start-up from the folder as another user may; the folder gets its own copy of the program.
    Start start(const QString& programFolder, const QString& home);
    // The same with `args`: what it printed, or its errors when it failed.
    QString runStartup(const QString& programFolder, const QString& home, const QStringList& args, bool* ok);
};

void TestInstallation::layout_data()
{
    // Rows give the folders to make under a temporary root, the program's folder among them,
    // whether that layout counts as installed, and which folder must hold the shared files.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("shared");
    QTest::newRow("build folder") << QStringList{u"build"_qs} << u"build"_qs << false << u"build"_qs;
    // A bin folder with the program's share folder beside it counts as installed; a bin folder
    // without one, or shared files beside a folder with another name, are read as a plain folder
    // whose shared files are its own.
    QTest::newRow("installed under a prefix") << QStringList{u"usr/bin"_qs, u"usr/share/memorybook"_qs} << u"usr/bin"_qs
                                              << true << u"usr/share/memorybook"_qs;
    QTest::newRow("a bin folder with nothing shared") << QStringList{u"opt/bin"_qs} << u"opt/bin"_qs << false
                                                      << u"opt/bin"_qs;
    QTest::newRow("shared files beside a folder not named bin")
        << QStringList{u"usr/games"_qs, u"usr/share/memorybook"_qs} << u"usr/games"_qs << false << u"usr/games"_qs;
}

void TestInstallation::layout()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, program);
    QFETCH(bool, installed);
    QFETCH(QString, shared);
    QTemporaryDir root;
    for (const QString& f : folders)
        QVERIFY(QDir(root.path()).mkpath(f));
    const Installation installation(root.filePath(program));
    QCOMPARE(installation.isInstalled(), installed);
    QCOMPARE(installation.sharedFolder(), root.filePath(shared));
    // In every layout here, the sample book is the sample subfolder of the shared folder.
    QCOMPARE(sampleBookFolder(installation.sharedFolder()), root.filePath(shared + u"/sample"_qs));
}

void TestInstallation::bookFolderFollowsTheLayout_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    // The program's folder can be written in both; only an installed program keeps the book elsewhere.
    QTest::newRow("build folder") << QStringList{u"build"_qs} << u"build"_qs << u"build"_qs;
    QTest::newRow("installed") << QStringList{u"usr/bin"_qs, u"usr/share/memorybook"_qs} << u"usr/bin"_qs
                               << u"home/.local/share/memorybook"_qs;
}

void TestInstallation::bookFolderFollowsTheLayout()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QTemporaryDir root;
    for (const QString& f : folders)
        QVERIFY(QDir(root.path()).mkpath(f));
    // bookFolder gets the user's data folder to fall back on, and must create whichever folder it
    // chooses.
    const Result<QString> folder =
        Installation(root.filePath(program)).bookFolder(root.filePath(u"home/.local/share/memorybook"_qs));
    QVERIFY2(folder.isOk(), qPrintable(folder.toString()));
    QCOMPARE(*folder, root.filePath(expected));
    QVERIFY(QFileInfo(*folder).isDir());
    // Nothing may be created in the program's folder, hidden entries included, even when that
    // folder is the one chosen.
    QCOMPARE(QDir(root.filePath(program)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestInstallation::dataFolderThatCannotBeMadeIsReported()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(u"usr/bin"_qs));
    QVERIFY(QDir(root.path()).mkpath(u"usr/share/memorybook"_qs));
    QFile blocker(root.filePath(u"home"_qs)); // a file where the data folder's parent should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The wanted folder's parent is a file, so the folder cannot be made, and the error must name
    // the wanted path in native separators.
    const QString wanted = root.filePath(u"home/memorybook"_qs);
    const Result<QString> folder = Installation(root.filePath(u"usr/bin"_qs)).bookFolder(wanted);
    QVERIFY(!folder.isOk());
    QVERIFY2(folder.code() == Status::Code::CannotCreateDataFolder && folder.status().details().path == QDir::toNativeSeparators(wanted), qPrintable(folder.toString()));
}

QString TestInstallation::runStartup(const QString& programFolder, const QString& home, const QStringList& args,
                                     bool* ok)
{
    *ok = false;
    const QString program = programFolder + u"/startup_child"_qs;
    // The child is copied into the folder so that the start-up sees that folder as its program
    // folder; an existing copy is reused by later calls.
    if (!QFile::exists(program) && !QFile::copy(QStringLiteral(STARTUP_CHILD), program))
        return u"cannot copy the start-up program"_qs;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_DATA_HOME point into the test's tree, so the user's data folder the child picks
    // lies under home/.local/share.
    env.insert(u"HOME"_qs, home);
    env.insert(u"XDG_DATA_HOME"_qs, home + u"/.local/share"_qs);
    child.setProcessEnvironment(env);
    if (isRoot()) {
        const QString id = QString::number(kNobody);
        // As root, setpriv runs the child with the nobody ids and no extra groups, so folder
        // permissions apply to it as to an ordinary user.
        child.start(u"setpriv"_qs, QStringList{u"--reuid="_qs + id, u"--regid="_qs + id, u"--clear-groups"_qs, program} + args);
    } else {
        child.start(program, args);
    }
    // A child still running after 60 seconds or exiting non-zero yields its standard error as the
    // message, with ok left false.
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return QString::fromLocal8Bit(child.readAllStandardError());
    *ok = true;
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

TestInstallation::Start TestInstallation::start(const QString& programFolder, const QString& home)
{
    Start result;
    bool ok = false;
    const QString said = runStartup(programFolder, home, {}, &ok);
    if (!ok) {
        result.outcome = said;
        return result;
    }
    // The child prints three words: outcome, folder and teacher count; any other shape leaves the
    // folder empty and teachers at -1, which the comparisons then catch.
    const QStringList words = said.split(u' ');
    if (words.size() == 3)
        result = {words[0], words[1], words[2].toInt()};
    return result;
}

void TestInstallation::startKeepsTheBookWhereItCanWrite_data()
{
    QTest::addColumn<bool>("programFolderWritable");
    QTest::newRow("a program folder it may write: the book beside the program") << true;
    QTest::newRow("a program folder it may not write: the book in the user's data folder") << false;
}

void TestInstallation::startKeepsTheBookWhereItCanWrite()
{
    QFETCH(bool, programFolderWritable);
    QTemporaryDir root;
    // Others may look into it (a temporary folder is its owner's only); only its owner may write.
    QVERIFY(QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup));
    QVERIFY(QDir(root.path()).mkpath(u"program"_qs) && QDir(root.path()).mkpath(u"home"_qs));
    const QString program = root.filePath(u"program"_qs);
    const QString home = root.filePath(u"home"_qs);
    const QString userData = home + u"/.local/share/memorybook"_qs;
    // Where the book is expected: beside the program when it may write there, else in the user's
    // data folder.
    const QString data = programFolderWritable ? program : userData;
    QVERIFY(QFile::copy(QStringLiteral(STARTUP_CHILD), program + u"/startup_child"_qs));
    allowWriting(program, programFolderWritable);
    allowWriting(home, true);
    // Runs on every exit from the test, including a failed check's early return.
    auto writableAgain = qScopeGuard([&] { allowWriting(program, true); }); // so that the temporary folder can go

    // The first start finds no book and makes one: the database and the music folder appear in the
    // expected folder.
    const Start first = start(program, home);
    QCOMPARE(first.outcome, u"made"_qs);
    QCOMPARE(first.folder, data);
    QVERIFY(QFile::exists(data + u"/gm.mdb"_qs));
    QVERIFY(QFileInfo(data + u"/music"_qs).isDir());
    // When the book goes beside the program, no user data folder may appear; otherwise the program
    // folder holds only the copied child.
    if (programFolderWritable) {
        QVERIFY(!QFileInfo::exists(userData));
    } else {
        QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{u"startup_child"_qs});
    }

    {
        // Someone is added between the starts: the second start must open this book, not make another.
        Result<Database> db = Database::open(data + u"/gm.mdb"_qs, defaultDatabasePassword());
        QVERIFY(db.isOk());
        // The database closes when db leaves this block, before the second start opens the same
        // file.
        QVERIFY(db->exec(QStringLiteral("INSERT INTO teacher (\"姓名\") VALUES ('林老师')")).isOk());
    }
    const Start second = start(program, home);
    QCOMPARE(second.outcome, u"found"_qs);
    QCOMPARE(second.folder, data);
    // The count of one is the row inserted above, showing the second start opened the same file.
    QCOMPARE(second.teachers, 1);
}

void TestInstallation::unwritableBookIsFound_data()
{
    // Rows: whether a book sits beside the program, whether the injected check calls that folder
    // writable, whether the layout is installed, whether the user's data folder has its own book,
    // and whether unwritableBook must report one.
    QTest::addColumn<bool>("programHasBook");
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("userHasBook");
    QTest::addColumn<bool>("found");
    QTest::newRow("a book it may not write") << true << false << false << false << true;
    QTest::newRow("a book it may not write, and one of the user's") << true << false << false << true << true;
    QTest::newRow("a book it may write") << true << true << false << false << false;
    QTest::newRow("no book beside the program") << false << false << false << false << false;
    QTest::newRow("installed: the book is never beside the program") << true << false << true << false << false;
}

void TestInstallation::unwritableBookIsFound()
{
    QFETCH(bool, programHasBook);
    QFETCH(bool, programWritable);
    QFETCH(bool, installed);
    QFETCH(bool, userHasBook);
    QFETCH(bool, found);
    QTemporaryDir root;
    const QString program = root.filePath(installed ? u"usr/bin"_qs : u"program"_qs);
    const QString user = root.filePath(u"home/.local/share/memorybook"_qs);
    QVERIFY(QDir().mkpath(program));
    if (installed)
        QVERIFY(QDir(root.path()).mkpath(u"usr/share/memorybook"_qs));
    if (programHasBook)
        QVERIFY(makeSmallBook(program, u"程老师"_qs));
    if (userHasBook)
        QVERIFY(makeSmallBook(user, u"余老师"_qs));
    QStringList asked;
    // The second argument replaces the write check: it records each folder it is asked about and
    // calls only the program folder unwritable, when the row says so.
    const Installation installation(program, [&](const QString& folder) {
        asked << folder;
        return folder == program ? programWritable : true;
    });
    const std::optional<Installation::UnwritableBook> book = installation.unwritableBook(user);
    QCOMPARE(book.has_value(), found);
    if (found) {
        // A found book names the unwritable folder and the user's data folder, and says whether
        // that data folder already holds a book.
        QCOMPARE(book->bookFolder, program);
        QCOMPARE(book->userFolder, user);
        QCOMPARE(book->userFolderHasBook, userHasBook);
        // What the start opens when the user answers No: the user's data folder.
        const Result<QString> passedBy = installation.bookFolder(user);
        QVERIFY(passedBy.isOk());
        QCOMPARE(*passedBy, user);
    }
    // Whenever a book sits beside a program that is not installed, the write check must have been
    // asked about that folder.
    if (programHasBook && !installed)
        QVERIFY(asked.contains(program));
}

void TestInstallation::unwritableBookIsFoundByTheFileSystem()
{
    // The check the program makes by default, run as a user the folder's permissions refuse (nobody, when the test
    // runs as root, who writes everywhere).
    QTemporaryDir root;
    // Group and others may read and enter the root, so the nobody user can reach the program and
    // home folders inside it.
    QVERIFY(QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup));
    const QString program = root.filePath(u"program"_qs);
    const QString home = root.filePath(u"home"_qs);
    QVERIFY(makeSmallBook(program, u"程老师"_qs));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QFile::copy(QStringLiteral(STARTUP_CHILD), program + u"/startup_child"_qs));
    allowWriting(home, true);
    auto writableAgain = qScopeGuard([&] { allowWriting(program, true); });
    // The same program folder is tried read-only, then writable; only the read-only pass reports
    // the book, with its folder and the user data folder it would go to.
    for (const bool writable : {false, true}) {
        allowWriting(program, writable);
        bool ok = false;
        const QString said = runStartup(program, home, {u"--unwritable-book"_qs}, &ok);
        QVERIFY2(ok, qPrintable(said));
        QCOMPARE(said, writable ? u"none"_qs
                                : u"unwritable %1 %2"_qs.arg(program, home + u"/.local/share/memorybook"_qs));
    }
}

void TestInstallation::bookIsCopiedWhole_data()
{
    QTest::addColumn<QString>("target"); // "absent", "empty", "other files"
    QTest::addColumn<bool>("withJournal");
    QTest::newRow("no data folder yet") << u"absent"_qs << false;
    QTest::newRow("an empty data folder") << u"empty"_qs << false;
    QTest::newRow("a data folder with other files") << u"other files"_qs << false;
    // The last row leaves a journal file beside the database, which must travel with the book.
    QTest::newRow("a book with a journal left") << u"absent"_qs << true;
}

void TestInstallation::bookIsCopiedWhole()
{
    QFETCH(QString, target);
    QFETCH(bool, withJournal);
    QTemporaryDir root;
    const QString program = root.filePath(u"program"_qs);
    const QString user = root.filePath(u"share/memorybook"_qs);
    QVERIFY(makeSmallBook(program, u"程老师"_qs));
    QVERIFY(QDir().mkpath(program + u"/music/sub"_qs));
    QVERIFY(writeBytes(program + u"/music/sub/nested.wav"_qs, "nested"));
    if (withJournal)
        QVERIFY(writeBytes(AppPaths(program).database() + u"-journal"_qs, "journal bytes"));
    // What is beside the book but not part of it stays behind.
    QVERIFY(writeBytes(program + u"/memorybook"_qs, "the program"));
    QVERIFY(writeBytes(program + u"/gmhelp.chm"_qs, "the manual"));
    if (target != u"absent"_qs)
        QVERIFY(QDir().mkpath(user));
    if (target == u"other files"_qs)
        QVERIFY(writeBytes(user + u"/notes.txt"_qs, "the user's own"));
    // filesUnder snapshots the whole tree, nested folders included, for the before-and-after
    // comparisons.
    QMap<QString, QByteArray> before = filesUnder(program);

    const Status copied = copyBookInto(AppPaths(program), user);
    QVERIFY2(copied.isOk(), qPrintable(copied.toString()));

    QCOMPARE(filesUnder(program), before); // the original is untouched
    // The copy must hold exactly the program folder's files minus the two that are not part of the
    // book, plus any file the data folder already had.
    QMap<QString, QByteArray> expected = before;
    expected.remove(u"memorybook"_qs);
    expected.remove(u"gmhelp.chm"_qs);
    if (target == u"other files"_qs)
        expected.insert(u"notes.txt"_qs, "the user's own");
    // Keys are compared first so that a failure shows which file is missing or extra; the contents
    // follow.
    QCOMPARE(filesUnder(user).keys(), expected.keys());
    QVERIFY(filesUnder(user) == expected);
    // Checks the expected map itself: it must include the database, the flag and text files, and
    // media from both subfolders.
    QVERIFY(expected.contains(u"gm.mdb"_qs) && expected.contains(u"system.dat"_qs) &&
            expected.contains(u"sys.txt"_qs) && expected.contains(u"music/voice.wav"_qs) &&
            expected.contains(u"vidio/clip.avi"_qs));
    // No staging folder may stay behind in the data folder or its parent after a successful copy.
    QCOMPARE(stagingLeftIn(root.filePath(u"share"_qs)), QStringList{});
    QCOMPARE(stagingLeftIn(user), QStringList{});
    // For its owner's eyes only, as the book it was copied from.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther;
    // Group and others may neither read nor write the copied database or a copied media file.
    QCOMPARE(QFile::permissions(AppPaths(user).database()) & others, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(AppPaths(user).musicFolder() + u"/voice.wav"_qs) & others, QFileDevice::Permissions());
    // The copy is a book the start finds as it is.
    QCOMPARE(readDatabaseFlag(AppPaths(user).flagFile()), readDatabaseFlag(AppPaths(program).flagFile()));
    // The copied database opens with the default password and still holds the teacher the source
    // book was made with.
    Result<Database> db = Database::open(AppPaths(user).database(), defaultDatabasePassword());
    QVERIFY(db.isOk());
    const Result<qint64> teachers = db->scalar(QStringLiteral("SELECT count(*) FROM teacher WHERE \"姓名\" = '程老师'"));
    QVERIFY(teachers.isOk());
    QCOMPARE(teachers.value(), 1);
}

void TestInstallation::bookInTheDataFolderIsNeverReplaced()
{
    QTemporaryDir root;
    const QString program = root.filePath(u"program"_qs);
    const QString user = root.filePath(u"user"_qs);
    QVERIFY(makeSmallBook(program, u"程老师"_qs));
    QVERIFY(makeSmallBook(user, u"余老师"_qs));
    const QMap<QString, QByteArray> before = filesUnder(user);
    // A data folder that already holds a book is refused with BookAlreadyThere naming it in native
    // separators, and its files stay as they were.
    const Status copied = copyBookInto(AppPaths(program), user);
    QCOMPARE(copied.code(), Status::Code::BookAlreadyThere);
    QCOMPARE(copied.details().path, QDir::toNativeSeparators(user));
    QVERIFY(filesUnder(user) == before);
    // The refusal leaves no staging folder anywhere in the tree.
    QCOMPARE(stagingLeftIn(root.path()), QStringList{});
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
