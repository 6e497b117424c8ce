// The real program, copied into folders of its own so that each folder is its book, started as a person starts it:
// one program per book, a killed program's lock taken over, another book not blocked, and the password not left
// in what others can read of the running program. Its command line answers without a display and touches nothing.
#include "core/storage/BookLock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {
const QString kPassword = u"Abschluss-2024-纪念"_qs;
} // namespace

class TestProgramStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void secondStartOnOneBookShowsTheFirstAndEnds();
    void killedProgramsBookIsTakenOver();
    void anotherBookIsNotBlocked();
    void commandLineIsAnsweredWithoutADisplay_data();
    void commandLineIsAnsweredWithoutADisplay();

private:
    // A folder holding a copy of the program: not installed and writable, it keeps its book there.
    std::unique_ptr<QTemporaryDir> programFolder();
    QProcess* start(const QString& folder);
    // Waits until the program in the folder has made its book and holds the lock.
    static bool hasTheBook(QProcess* program, const QString& folder);
    // A start that must end at once by itself, with 0; what it printed.
    static QByteArray endsByItself(QProcess* program);
    static qint64 lockHolder(const QString& folder);

    QTemporaryDir m_runtime;
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

void TestProgramStart::initTestCase()
{
    QVERIFY(m_runtime.isValid() && m_home.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner));
}

void TestProgramStart::cleanup()
{
    for (auto& program : m_programs) {
        program->terminate();
        if (!program->waitForFinished(10000))
            program->kill();
        program->waitForFinished(10000);
    }
    m_programs.clear();
}

std::unique_ptr<QTemporaryDir> TestProgramStart::programFolder()
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid() || !QFile::copy(QStringLiteral(MEMORYBOOK_PROGRAM), folder->filePath(u"memorybook"_qs)))
        return nullptr;
    return folder;
}

QProcess* TestProgramStart::start(const QString& folder)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_qs, m_runtime.path());
    env.insert(u"HOME"_qs, m_home.path());
    env.insert(u"XDG_DATA_HOME"_qs, m_home.filePath(u".local/share"_qs));
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    env.insert(u"MEMORYBOOK_DB_PASSWORD"_qs, kPassword);
    program->setProcessEnvironment(env);
    program->start(folder + u"/memorybook"_qs, {});
    m_programs.push_back(std::move(program));
    return m_programs.back().get();
}

bool TestProgramStart::hasTheBook(QProcess* program, const QString& folder)
{
    return QTest::qWaitFor(
        [&] {
            return program->state() == QProcess::Running && QFile::exists(folder + u"/gm.mdb"_qs) &&
                   lockHolder(folder) == program->processId();
        },
        60000);
}

QByteArray TestProgramStart::endsByItself(QProcess* program)
{
    if (!program->waitForFinished(30000) || program->exitStatus() != QProcess::NormalExit)
        return "<did not end>";
    if (program->exitCode() != 0)
        return "<exit code " + QByteArray::number(program->exitCode()) + '>';
    return program->readAllStandardOutput();
}

qint64 TestProgramStart::lockHolder(const QString& folder)
{
    qint64 pid = 0;
    QString host;
    QString app;
    return QLockFile(folder + u'/' + mb::BookLock::fileName()).getLockInfo(&pid, &host, &app) ? pid : 0;
}

void TestProgramStart::secondStartOnOneBookShowsTheFirstAndEnds()
{
    const auto folder = programFolder();
    QVERIFY(folder);
    QProcess* first = start(folder->path());
    QVERIFY(hasTheBook(first, folder->path()));

    // The password it was started with is nowhere in what others may read of it.
    QFile environment(u"/proc/%1/environ"_qs.arg(first->processId()));
    QVERIFY(environment.open(QIODevice::ReadOnly));
    const QByteArray shown = environment.readAll();
    QVERIFY(shown.contains("XDG_RUNTIME_DIR="));
    QVERIFY2(!shown.contains(kPassword.toUtf8()), "the password is readable in /proc/PID/environ");

    QProcess* second = start(folder->path());
    const QByteArray said = endsByItself(second);
    // It says so only once the first answered that its window came to the front.
    QVERIFY2(QString::fromUtf8(said).contains(u"已把它的窗口切换到前面"_qs), said.constData());
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockHolder(folder->path()), first->processId());
}

void TestProgramStart::killedProgramsBookIsTakenOver()
{
    const auto folder = programFolder();
    QVERIFY(folder);
    QProcess* killed = start(folder->path());
    QVERIFY(hasTheBook(killed, folder->path()));
    killed->kill();
    QVERIFY(killed->waitForFinished(10000));

    QProcess* next = start(folder->path());
    QVERIFY(hasTheBook(next, folder->path()));
    const QByteArray said = endsByItself(start(folder->path()));
    QVERIFY2(QString::fromUtf8(said).contains(u"已把它的窗口切换到前面"_qs), said.constData());
    QCOMPARE(next->state(), QProcess::Running);
}

void TestProgramStart::anotherBookIsNotBlocked()
{
    const auto folder = programFolder();
    const auto otherFolder = programFolder();
    QVERIFY(folder && otherFolder);
    QProcess* user = start(folder->path());
    QVERIFY(hasTheBook(user, folder->path()));
    QProcess* other = start(otherFolder->path());
    QVERIFY(hasTheBook(other, otherFolder->path()));
    QCOMPARE(user->state(), QProcess::Running);
}

void TestProgramStart::commandLineIsAnsweredWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("inOutput"); // what stdout holds (exit 0) or stderr holds (otherwise)

    const QString version = QStringLiteral(MEMORYBOOK_PROJECT_VERSION);
    QTest::newRow("--version") << QStringList{u"--version"_qs} << 0 << QStringList{u"memorybook "_qs + version + u'\n'};
    QTest::newRow("--help") << QStringList{u"--help"_qs} << 0
                            << QStringList{u"用法：memorybook"_qs, u"--version"_qs, u"-platform"_qs, u"~/.local/share/memorybook"_qs};
    QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << QStringList{u"用法：memorybook"_qs, u"--help"_qs};
    QTest::newRow("unknown option") << QStringList{u"--bogus"_qs} << 2 << QStringList{u"--bogus"_qs, u"--help"_qs};
    QTest::newRow("unknown after help") << QStringList{u"--help"_qs, u"-q"_qs} << 2 << QStringList{u"-q"_qs};
    QTest::newRow("value missing") << QStringList{u"-platform"_qs} << 2 << QStringList{u"-platform"_qs};
    QTest::newRow("a file") << QStringList{u"纪念册.mdb"_qs} << 2 << QStringList{u"纪念册.mdb"_qs};
}

void TestProgramStart::commandLineIsAnsweredWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, inOutput);

    // Nothing but a home: no display, no platform plugin named, every folder of the user in that home.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment env;
    env.insert(u"HOME"_qs, home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home.path() + u'/' + QString::fromLatin1(name).toLower());
    const auto folder = programFolder();
    QVERIFY(folder);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(folder->filePath(u"memorybook"_qs), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(program.exitCode() == exitCode, qPrintable(u"exit %1\n%2%3"_qs.arg(program.exitCode()).arg(out, err)));
    // The answer goes to one stream only, and says what was asked.
    const QString answer = exitCode == 0 ? out : err;
    QVERIFY2((exitCode == 0 ? err : out).isEmpty(), qPrintable(out + err));
    for (const QString& part : std::as_const(inOutput))
        QVERIFY2(answer.contains(part), qPrintable(part + u" not in:\n"_qs + answer));

    // Nothing was made: no book, no settings, no folder, in the home or beside the program.
    QStringList made;
    for (const QString& root : {home.path(), folder->path()}) {
        for (QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            made << it.next();
    }
    made.removeOne(folder->filePath(u"memorybook"_qs));
    QVERIFY2(made.isEmpty(), qPrintable(made.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
