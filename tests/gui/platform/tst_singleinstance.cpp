// One program per book, between processes: a later start on the same book brings the first one's window to the
// front and ends; a lock left by a killed program is taken over; another folder is another book.
#include "core/storage/BookLock.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void laterStartShowsTheFirstAndEnds();
    void questionBeforeTheWindowComesForward();
    void lockOfAKilledProgramIsTakenOver();
    void anotherFolderIsNotBlocked();

private:
    // Starts the child on the book and reads its first line.
    QProcess* start(const QString& folder, QByteArray* firstLine, const QStringList& more = {});
    // The next line the child prints, or empty when none comes.
    static QByteArray nextLine(QProcess& child);
    static qint64 lockHolder(const QString& folder);

    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_children;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner));
    // The children's, so that the test finds where they listen.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestSingleInstance::cleanup()
{
    for (auto& child : m_children) {
        child->terminate();
        if (!child->waitForFinished(10000))
            child->kill();
        child->waitForFinished(10000);
    }
    m_children.clear();
}

QProcess* TestSingleInstance::start(const QString& folder, QByteArray* firstLine, const QStringList& more)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_qs, m_runtime.path());
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QStringLiteral(INSTANCE_CHILD), QStringList{folder} + more);
    m_children.push_back(std::move(child));
    QProcess* p = m_children.back().get();
    *firstLine = nextLine(*p);
    return p;
}

QByteArray TestSingleInstance::nextLine(QProcess& child)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(20000))
            return child.readAll().trimmed();
    }
    return child.readLine().trimmed();
}

qint64 TestSingleInstance::lockHolder(const QString& folder)
{
    qint64 pid = 0;
    QString host;
    QString app;
    return QLockFile(folder + u'/' + mb::BookLock::fileName()).getLockInfo(&pid, &host, &app) ? pid : 0;
}

void TestSingleInstance::laterStartShowsTheFirstAndEnds()
{
    QTemporaryDir book;
    QByteArray line;
    QProcess* first = start(book.path(), &line);
    QCOMPARE(line, QByteArray("first"));
    QCOMPARE(lockHolder(book.path()), first->processId());

    // Twice: the first keeps answering, and each later start ends on its own with 0.
    for (int i = 0; i < 2; ++i) {
        QProcess* second = start(book.path(), &line);
        QCOMPARE(line, QByteArray("second shown"));
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The first was minimised: it is back and shown.
        QCOMPARE(nextLine(*first), QByteArray("activated window minimized=0 visible=1"));
    }
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockHolder(book.path()), first->processId());
}

// The first asks for the password before its window exists: the question is what comes to the front.
void TestSingleInstance::questionBeforeTheWindowComesForward()
{
    QTemporaryDir book;
    QByteArray line;
    QProcess* first = start(book.path(), &line, {u"dialog"_qs});
    QCOMPARE(line, QByteArray("first"));
    QProcess* second = start(book.path(), &line);
    QCOMPARE(line, QByteArray("second shown"));
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(nextLine(*first), QByteArray("activated question minimized=0 visible=1"));
}

void TestSingleInstance::lockOfAKilledProgramIsTakenOver()
{
    QTemporaryDir book;
    QByteArray line;
    QProcess* killed = start(book.path(), &line);
    QCOMPARE(line, QByteArray("first"));
    const qint64 killedPid = killed->processId();
    killed->kill(); // SIGKILL: no chance to give the lock back or remove its socket
    QVERIFY(killed->waitForFinished(10000));
    QCOMPARE(lockHolder(book.path()), killedPid);
    QVERIFY(QFile::exists(mb::activationName(book.path())));

    QProcess* next = start(book.path(), &line);
    QCOMPARE(line, QByteArray("first"));
    QCOMPARE(lockHolder(book.path()), next->processId());
    // It listens where the killed one's socket was left.
    QProcess* later = start(book.path(), &line);
    QCOMPARE(line, QByteArray("second shown"));
    QVERIFY(later->waitForFinished(20000));
    QCOMPARE(later->exitCode(), 0);
    QCOMPARE(nextLine(*next), QByteArray("activated window minimized=0 visible=1"));
}

// The sample book opens from a copy in a temporary folder of its own: like any other folder, it is another book.
void TestSingleInstance::anotherFolderIsNotBlocked()
{
    QTemporaryDir book;
    QTemporaryDir sampleCopy;
    QByteArray line;
    QProcess* user = start(book.path(), &line);
    QCOMPARE(line, QByteArray("first"));
    QProcess* sample = start(sampleCopy.path(), &line);
    QCOMPARE(line, QByteArray("first"));
    QCOMPARE(lockHolder(sampleCopy.path()), sample->processId());
    QCOMPARE(lockHolder(book.path()), user->processId());
    QCOMPARE(user->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
