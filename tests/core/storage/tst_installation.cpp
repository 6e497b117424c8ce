// Where the program finds what it ships and where it keeps the book, from its build folder, a folder of its own
// and an installation under a prefix.
#include "core/storage/Database.h"
#include "core/storage/Installation.h"
#include "core/common/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace mb;

namespace {

constexpr int kNobody = 65534;

bool isRoot()
{
    return ::geteuid() == 0;
}

// Whether the user the start-up runs as may write into the folder. Root may write anywhere, so the start-up runs
// as nobody when the test runs as root, and the folders stay root's.
void allowWriting(const QString& folder, bool allowed)
{
    using P = QFileDevice;
    const QFileDevice::Permissions readable = P::ReadOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup | P::ReadOther |
                                              P::ExeOther;
    QFileDevice::Permissions p = readable;
    if (allowed)
        p |= isRoot() ? P::WriteOwner | P::WriteGroup | P::WriteOther : P::WriteOwner;
    else if (isRoot())
        p |= P::WriteOwner;
    QVERIFY(QFile::setPermissions(folder, p));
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

private:
    struct Start {
        QString outcome;
        QString folder;
        int teachers = -1;
    };
    // Runs the start-up from the folder as another user may; the folder gets its own copy of the program.
    Start start(const QString& programFolder, const QString& home);
};

void TestInstallation::layout_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("shared");
    QTest::newRow("build folder") << QStringList{u"build"_qs} << u"build"_qs << false << u"build"_qs;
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
    const Result<QString> folder =
        Installation(root.filePath(program)).bookFolder(root.filePath(u"home/.local/share/memorybook"_qs));
    QVERIFY2(folder.isOk(), qPrintable(folder.toString()));
    QCOMPARE(*folder, root.filePath(expected));
    QVERIFY(QFileInfo(*folder).isDir());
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
    const QString wanted = root.filePath(u"home/memorybook"_qs);
    const Result<QString> folder = Installation(root.filePath(u"usr/bin"_qs)).bookFolder(wanted);
    QVERIFY(!folder.isOk());
    QVERIFY2(folder.code() == Status::Code::CannotCreateDataFolder && folder.status().details().path == QDir::toNativeSeparators(wanted), qPrintable(folder.toString()));
}

TestInstallation::Start TestInstallation::start(const QString& programFolder, const QString& home)
{
    Start result;
    const QString program = programFolder + u"/startup_child"_qs;
    if (!QFile::exists(program) && !QFile::copy(QStringLiteral(STARTUP_CHILD), program))
        return result;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_qs, home);
    env.insert(u"XDG_DATA_HOME"_qs, home + u"/.local/share"_qs);
    child.setProcessEnvironment(env);
    if (isRoot()) {
        const QString id = QString::number(kNobody);
        child.start(u"setpriv"_qs, {u"--reuid="_qs + id, u"--regid="_qs + id, u"--clear-groups"_qs, program});
    } else {
        child.start(program, {});
    }
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        result.outcome = QString::fromLocal8Bit(child.readAllStandardError());
        return result;
    }
    const QStringList words = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(u' ');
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
    const QString data = programFolderWritable ? program : userData;
    QVERIFY(QFile::copy(QStringLiteral(STARTUP_CHILD), program + u"/startup_child"_qs));
    allowWriting(program, programFolderWritable);
    allowWriting(home, true);
    auto writableAgain = qScopeGuard([&] { allowWriting(program, true); }); // so that the temporary folder can go

    const Start first = start(program, home);
    QCOMPARE(first.outcome, u"made"_qs);
    QCOMPARE(first.folder, data);
    QVERIFY(QFile::exists(data + u"/gm.mdb"_qs));
    QVERIFY(QFileInfo(data + u"/music"_qs).isDir());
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
        QVERIFY(db->exec(QStringLiteral("INSERT INTO teacher (\"姓名\") VALUES ('林老师')")).isOk());
    }
    const Start second = start(program, home);
    QCOMPARE(second.outcome, u"found"_qs);
    QCOMPARE(second.folder, data);
    QCOMPARE(second.teachers, 1);
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
