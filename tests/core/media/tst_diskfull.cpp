// A disk that fills up while an attachment is copied into the book's folder or the introduction is saved: the old
// file stays whole, nothing half-written is left, and the message names the cause and the file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs the child program with a file size limit; gives its exit code and message.
std::pair<int, QString> runLimited(const QStringList& args, qint64 limit)
{
    QProcess child;
    child.setChildProcessModifier([limit] {
        const rlimit l{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &l);
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of ending the process
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(FILE_CHILD), args);
    child.waitForFinished(60000);
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromLocal8Bit(child.readAllStandardOutput())};
}

} // namespace

class TestDiskFull : public QObject {
    Q_OBJECT
private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
};

void TestDiskFull::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("oldFile"); // a file of that name is there before
    QTest::newRow("attachment replacing another") << u"attach"_qs << true;
    QTest::newRow("new attachment") << u"attach"_qs << false;
    QTest::newRow("introduction saved again") << u"intro"_qs << true;
    QTest::newRow("first introduction") << u"intro"_qs << false;
}

void TestDiskFull::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, what);
    QFETCH(bool, oldFile);
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"music"_qs);
    QVERIFY(QDir().mkdir(folder));
    const QString target = what == u"attach"_qs ? folder + u"/留言.wav"_qs : folder + u"/sys.txt"_qs;
    const QByteArray old(4000, 'o');
    if (oldFile)
        QVERIFY(writeBytes(target, old));
    constexpr qint64 kLimit = 256 * 1024;

    QStringList args;
    if (what == u"attach"_qs) {
        const QString source = dir.filePath(u"big.wav"_qs);
        QVERIFY(writeBytes(source, QByteArray(3 * kLimit, 'n')));
        args = QStringList{what, source, folder, u"留言.wav"_qs};
    } else {
        args = QStringList{what, QString::number(kLimit), target}; // three bytes and more a character in RTF
    }
    const auto [code, message] = runLimited(args, kLimit);
    QCOMPARE(code, 1);
    QVERIFY2(message.contains(u"because DiskFull"_qs), qPrintable(message)); // the cause: the disk is full
    QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
    if (oldFile)
        QCOMPARE(readBytes(target), old);
    else
        QVERIFY(!QFile::exists(target));
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), oldFile ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
