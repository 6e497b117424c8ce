/*
 * Checks that the page gather folder is kept in the user's settings file and read back. Init
 * points QSettings' user-scope INI path at a fresh temporary folder and cleanup drops it, so each
 * row starts with no stored folder. One case writes another key beside the folder and then reads
 * the file from disk directly. The other shows that setting an empty folder removes the key rather
 * than storing an empty value.
 */
#include "gui/platform/UserSettings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mb;

class TestUserSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void gatherFolderKept_data();
    void gatherFolderKept();
    void emptyGatherFolderForgetsTheChoice();

private:
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestUserSettings::init()
{
    // Never the user's own settings.
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    // This runs before anything reads userSettings, so the INI file is created under the temporary
    // folder; the on-disk check below builds its path from that folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings->path());
}

void TestUserSettings::cleanup()
{
    m_settings.reset();
}

void TestUserSettings::gatherFolderKept_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("Chinese names") << QStringLiteral("/home/李老师/同步/三年二班 纪念册");
    // The row mixes '=', ';', ',', quotes, brackets and '#', which INI files treat specially, to
    // show the value survives quoting and comes back unchanged.
    QTest::newRow("characters the file format quotes") << QStringLiteral("/srv/a=b;c,d \"e\" [f]#g");
}

// Kept in the user's settings file under pages/gatherFolder, beside what else is kept there, and read back as
// written by a later start.
void TestUserSettings::gatherFolderKept()
{
    QFETCH(QString, folder);
    // Empty at the start of each row because init gave a fresh settings folder.
    QCOMPARE(pageGatherFolder(), QString());
    userSettings().setValue(QStringLiteral("window/geometry"), QByteArray("kept"));
    setPageGatherFolder(folder);
    QCOMPARE(pageGatherFolder(), folder);

    // The file is opened by a separate QSettings, as a later start would open it, rather than
    // through userSettings.
    const QString file = QDir(m_settings->path()).filePath(QStringLiteral("memorybook/memorybook.ini"));
    QSettings onDisk(file, QSettings::IniFormat);
    QCOMPARE(onDisk.value(QStringLiteral("pages/gatherFolder")).toString(), folder);
    QCOMPARE(onDisk.value(QStringLiteral("window/geometry")).toByteArray(), QByteArray("kept"));
}

void TestUserSettings::emptyGatherFolderForgetsTheChoice()
{
    setPageGatherFolder(QStringLiteral("/home/同学/收集"));
    setPageGatherFolder(QString());
    QCOMPARE(pageGatherFolder(), QString());
    // contains() shows the key is gone; an empty stored value would still be found.
    QVERIFY(!userSettings().contains(QStringLiteral("pages/gatherFolder")));
}

QTEST_GUILESS_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
