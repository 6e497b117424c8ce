// The password taken from the environment at start: right, and gone from what others can read of the process.
#include "core/common/Settings.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace mb;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void passwordLeavesNoTraceInProcEnviron_data();
    void passwordLeavesNoTraceInProcEnviron();
};

void TestSettings::passwordLeavesNoTraceInProcEnviron_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QByteArray("Klasse-7b-geheim") << u"Klasse-7b-geheim"_qs;
    QTest::newRow("Chinese") << QString(u"毕业纪念册密码"_qs).toUtf8() << u"毕业纪念册密码"_qs;
    QTest::newRow("with equals signs") << QByteArray("a=b==c") << u"a=b==c"_qs;
    QTest::newRow("long") << QByteArray(600, 'q') << QString(600, u'q');
    QTest::newRow("empty gives the default") << QByteArray("") << u"tulwen"_qs;
}

// The program started with the variable set, as a person or a script starts it: the value is in the block the
// kernel shows in /proc/PID/environ until the program overwrites it. The variables around it must stay intact.
void TestSettings::passwordLeavesNoTraceInProcEnviron()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, password);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sorted by name, these two sit right before and after the password.
    env.insert(u"MEMORYBOOK_DA_NEIGHBOUR"_qs, u"left-intact"_qs);
    env.insert(u"MEMORYBOOK_DB_PASSWORD"_qs, QString::fromUtf8(variable));
    env.insert(u"MEMORYBOOK_DC_NEIGHBOUR"_qs, u"right-intact"_qs);
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(PASSWORD_CHILD), {});
    QVERIFY(child.waitForStarted(10000));
    auto stop = qScopeGuard([&] {
        child.closeWriteChannel();
        if (!child.waitForFinished(10000))
            child.kill();
    });
    while (!child.canReadLine())
        QVERIFY(child.waitForReadyRead(10000));
    QCOMPARE(QByteArray::fromHex(child.readLine().trimmed()), password.toUtf8());

    QFile environment(u"/proc/%1/environ"_qs.arg(child.processId()));
    QVERIFY(environment.open(QIODevice::ReadOnly));
    const QByteArray shown = environment.readAll();
    QVERIFY(shown.contains(QByteArray("MEMORYBOOK_DA_NEIGHBOUR=left-intact") + '\0'));
    QVERIFY(shown.contains('\0' + QByteArray("MEMORYBOOK_DC_NEIGHBOUR=right-intact")));
    if (!variable.isEmpty())
        QVERIFY2(!shown.contains(variable), "the password is still readable in /proc/PID/environ");
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
