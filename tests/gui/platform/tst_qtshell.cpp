// The desktop's opener for the user manual: whether any program of the desktop opens a file of its type, asked of
// the desktop's associations in folders of the test's own.
#include "gui/platform/QtServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mb;

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class TestQtShell : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aProgramIsFoundThroughTheDesktopsAssociations_data();
    void aProgramIsFoundThroughTheDesktopsAssociations();
    void aMissingFileIsNotOpened();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestQtShell::init()
{
    // No desktop's own tools, and associations only where the test writes them: the file types themselves still
    // come from the system's database.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    const QString system = m_home->filePath(u"system"_qs);
    QVERIFY(QDir().mkpath(system));
    QVERIFY(QFile::link(u"/usr/share/mime"_qs, system + u"/mime"_qs));
    qputenv("XDG_DATA_DIRS", system.toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home->filePath(u"data"_qs).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(u"config"_qs).toLocal8Bit());
    qputenv("HOME", m_home->path().toLocal8Bit());
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(desktop);
    // An installed program that claims no file type of its own: a user may still choose it for one.
    QVERIFY(writeText(m_home->filePath(u"data/applications/mine.desktop"_qs),
                      "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true %f\n"));
}

void TestQtShell::aProgramIsFoundThroughTheDesktopsAssociations_data()
{
    QTest::addColumn<QString>("associations"); // a file under the test's home, or empty for none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("opens");
    QTest::newRow("none") << QString() << QByteArray() << false;
    QTest::newRow("another type only") << u"system/applications/mimeinfo.cache"_qs
                                       << QByteArray("[MIME Cache]\napplication/pdf=reader.desktop;\n") << false;
    QTest::newRow("an installed viewer") << u"system/applications/mimeinfo.cache"_qs
                                         << QByteArray("[MIME Cache]\napplication/vnd.ms-htmlhelp=viewer.desktop;\n")
                                         << true;
    QTest::newRow("the user's choice") << u"config/mimeapps.list"_qs
                                       << QByteArray("[Default Applications]\napplication/vnd.ms-htmlhelp=mine.desktop\n")
                                       << true;
}

void TestQtShell::aProgramIsFoundThroughTheDesktopsAssociations()
{
    QFETCH(QString, associations);
    QFETCH(QByteArray, content);
    QFETCH(bool, opens);
    if (!associations.isEmpty())
        QVERIFY(writeText(m_home->filePath(associations), content));
    const QString manual = m_home->filePath(u"gmhelp.chm"_qs);
    QVERIFY(writeText(manual, "ITSF"));
    QCOMPARE(desktopCanOpen(manual), opens);
    if (!opens) {
        QtShell shell;
        QVERIFY(!shell.openDocument(manual));
    }
}

void TestQtShell::aMissingFileIsNotOpened()
{
    QVERIFY(writeText(m_home->filePath(u"system/applications/mimeinfo.cache"_qs),
                      "[MIME Cache]\napplication/vnd.ms-htmlhelp=viewer.desktop;\n"));
    QtShell shell;
    QVERIFY(!shell.openDocument(m_home->filePath(u"gmhelp.chm"_qs)));
}

QTEST_MAIN(TestQtShell)
#include "tst_qtshell.moc"
