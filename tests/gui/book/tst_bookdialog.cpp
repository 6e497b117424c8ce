// The printed book's dialog: what it proposes from the title, and the choices it keeps for the next time, in a
// settings folder of the test's own.
#include "gui/book/BookDialog.h"

#include "fakes/FakeFileDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace mb;

class TestBookDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void proposesWhatTheTitleNames_data();
    void proposesWhatTheTitleNames();
    void askedYearStandsWhenTheTitleNamesNone();
    void remembersTheChoicesAccepted_data();
    void remembersTheChoicesAccepted();
    void cancelledChoicesAreForgotten();
    void damagedSettingsFallBackToWhatIsProposed();

private:
    // A fresh temporary folder per test holds the INI settings; resetting it in cleanup deletes
    // whatever the dialog saved, so no test sees another's choices.
    std::unique_ptr<QTemporaryDir> m_settings;
    FakeFileDialogs m_dialogs;
};

void TestBookDialog::init()
{
    // Every test starts with no settings, in a folder of its own: never the user's.
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    // setPath redirects user-scope INI settings for the whole process, which works only because
    // the dialog keeps its choices in INI format, as the check for memorybook/memorybook.ini
    // confirms.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings->path());
}

void TestBookDialog::cleanup()
{
    m_settings.reset();
    // Replacing the fake empties its queues and requests, so an answer left over from one test
    // cannot reach the next.
    m_dialogs = FakeFileDialogs();
}

void TestBookDialog::proposesWhatTheTitleNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("school");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("yearAsked");
    // When the title names a year the year box is disabled and shows that year, here 2026,
    // alongside the school and class read from the title.
    QTest::newRow("all three") << u"阳光中学2026届高三（2）班毕业纪念册"_qs << u"阳光中学"_qs << u"高三（2）班"_qs << 2026
                               << false;
    // Without a year in the title the box stays enabled and proposes the current year, so the
    // expected value is computed at run time.
    QTest::newRow("no year") << u"红星小学六年级一班"_qs << u"红星小学"_qs << u"六年级一班"_qs
                             << QDate::currentDate().year() << true;
    // A title naming nothing leaves school and class empty.
    QTest::newRow("nothing") << u"毕业纪念册"_qs << QString() << QString() << QDate::currentDate().year() << true;
}

void TestBookDialog::proposesWhatTheTitleNames()
{
    QFETCH(QString, title);
    QFETCH(QString, school);
    QFETCH(QString, className);
    QFETCH(int, year);
    QFETCH(bool, yearAsked);
    BookOptions proposed;
    proposed.title = title;
    BookDialog dialog(proposed, false, m_dialogs);
    QCOMPARE(dialog.titleEdit->text(), title);
    QCOMPARE(dialog.schoolEdit->text(), school);
    QCOMPARE(dialog.classEdit->text(), className);
    QCOMPARE(dialog.year->value(), year);
    QCOMPARE(dialog.year->isEnabled(), yearAsked);
    // The layout choice box is expected to hold exactly three entries.
    QCOMPARE(dialog.layout->count(), 3);
    const BookOptions chosen = dialog.options();
    QCOMPARE(chosen.title, title);
    QCOMPARE(chosen.school, school);
    QCOMPARE(chosen.className, className);
    // coverYear is expected to give the title's year when the title names one, and otherwise the
    // value chosen in the box.
    QCOMPARE(coverYear(chosen.title, chosen.year), year);
}

void TestBookDialog::askedYearStandsWhenTheTitleNamesNone()
{
    BookOptions proposed;
    proposed.title = u"我们的青春"_qs;
    BookDialog dialog(proposed, true, m_dialogs);
    QVERIFY(dialog.year->isEnabled());
    // 2019 is the user's own choice, which must come back once the title stops naming a year.
    dialog.year->setValue(2019);
    // A title that names a year takes over the box, and gives it back when it no longer does.
    dialog.titleEdit->setText(u"我们的青春 2030 届"_qs);
    QVERIFY(!dialog.year->isEnabled());
    QCOMPARE(dialog.year->value(), 2030);
    // The cover year is checked through coverYear, so the check holds whether options() carries
    // the title's year or the box's.
    QCOMPARE(coverYear(dialog.options().title, dialog.options().year), 2030);
    dialog.titleEdit->setText(u"我们的青春"_qs);
    QVERIFY(dialog.year->isEnabled());
    QCOMPARE(dialog.year->value(), 2019);
    QCOMPARE(dialog.options().year, 2019);
}

void TestBookDialog::remembersTheChoicesAccepted_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("six a page, A5") << int(ClassmateLayout::SixPerPage) << int(BookPageSize::A5);
    QTest::newRow("two a page, Letter") << int(ClassmateLayout::TwoPerPage) << int(BookPageSize::Letter);
    QTest::newRow("one a page, A4") << int(ClassmateLayout::OnePerPage) << int(BookPageSize::A4);
}

void TestBookDialog::remembersTheChoicesAccepted()
{
    QFETCH(int, layout);
    QFETCH(int, pageSize);
    BookOptions proposed;
    proposed.title = u"毕业纪念册"_qs;
    {
        BookDialog dialog(proposed, false, m_dialogs);
        dialog.titleEdit->setText(u"三年二班的我们"_qs);
        dialog.schoolEdit->setText(u"阳光中学"_qs);
        dialog.classEdit->setText(u"初三（2）班"_qs);
        dialog.year->setValue(2021);
        // The picture comes through the program's file dialogs; a cancelled one keeps what was chosen.
        m_dialogs.files.enqueue(u"/tmp/封面.jpg"_qs);
        QTest::mouseClick(dialog.chooseCover, Qt::LeftButton);
        QTest::mouseClick(dialog.chooseCover, Qt::LeftButton);
        QCOMPARE(dialog.coverImage->text(), u"/tmp/封面.jpg"_qs);
        dialog.campus->setChecked(false);
        dialog.index->setChecked(false);
        // Entries are found by their data, the enum value as an int, so the test does not depend
        // on the order of the entries.
        dialog.layout->setCurrentIndex(dialog.layout->findData(layout));
        dialog.pageSize->setCurrentIndex(dialog.pageSize->findData(pageSize));
        // The dialog is destroyed at the end of the block, before the settings file is looked for.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Kept in the test's folder, not the user's.
    QVERIFY(QFileInfo::exists(m_settings->filePath(u"memorybook/memorybook.ini"_qs)));

    // The next time, whatever the caller proposes, the dialog shows what was chosen.
    proposed.title = u"阳光中学 2026 届"_qs;
    BookDialog again(proposed, true, m_dialogs);
    QCOMPARE(again.titleEdit->text(), u"三年二班的我们"_qs);
    QCOMPARE(again.schoolEdit->text(), u"阳光中学"_qs);
    QCOMPARE(again.classEdit->text(), u"初三（2）班"_qs);
    QCOMPARE(again.year->value(), 2021);
    QCOMPARE(again.coverImage->text(), u"/tmp/封面.jpg"_qs);
    const BookOptions o = again.options();
    QCOMPARE(o.title, u"三年二班的我们"_qs);
    QCOMPARE(o.year, 2021);
    QCOMPARE(o.coverImage, u"/tmp/封面.jpg"_qs);
    // The three parts left alone must come back checked; only campus and index were unchecked.
    QVERIFY(o.includeIntroduction && o.includeTeachers && o.includeClassmates);
    QVERIFY(!o.includeCampus && !o.includeIndex);
    QCOMPARE(int(o.classmateLayout), layout);
    QCOMPARE(int(o.pageSize), pageSize);
}

void TestBookDialog::cancelledChoicesAreForgotten()
{
    BookOptions proposed;
    proposed.title = u"毕业纪念册"_qs;
    {
        BookDialog dialog(proposed, false, m_dialogs);
        dialog.titleEdit->setText(u"不要记住"_qs);
        dialog.layout->setCurrentIndex(dialog.layout->findData(int(ClassmateLayout::SixPerPage)));
        // Rejecting drops both changes: the next dialog shows the proposed title and OnePerPage,
        // which an untouched dialog gives here.
        dialog.reject();
    }
    BookDialog again(proposed, false, m_dialogs);
    QCOMPARE(again.titleEdit->text(), u"毕业纪念册"_qs);
    QCOMPARE(again.options().classmateLayout, ClassmateLayout::OnePerPage);

    // An empty title stands for the usual one, which the caller proposes from the introduction.
    again.titleEdit->clear();
    // Accepting with the title cleared keeps an empty title, so the third dialog takes whatever
    // the caller now proposes.
    again.accept();
    proposed.title = u"阳光中学"_qs;
    BookDialog third(proposed, false, m_dialogs);
    QCOMPARE(third.titleEdit->text(), u"阳光中学"_qs);
}

void TestBookDialog::damagedSettingsFallBackToWhatIsProposed()
{
    {
        // Written straight into the same INI file the dialog reads, under the organisation and
        // application name memorybook.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"memorybook"_qs, u"memorybook"_qs);
        settings.setValue(u"book/title"_qs, u"旧书名"_qs);
        // No layout or page size has these values; the dialog must keep the proposed ones for
        // both, while the saved title, which is sound, still wins.
        settings.setValue(u"book/layout"_qs, 42);
        settings.setValue(u"book/pageSize"_qs, -1);
    }
    BookOptions proposed;
    proposed.title = u"毕业纪念册"_qs;
    proposed.classmateLayout = ClassmateLayout::TwoPerPage;
    proposed.pageSize = BookPageSize::A5;
    BookDialog dialog(proposed, false, m_dialogs);
    QCOMPARE(dialog.titleEdit->text(), u"旧书名"_qs);
    QCOMPARE(dialog.options().classmateLayout, ClassmateLayout::TwoPerPage);
    QCOMPARE(dialog.options().pageSize, BookPageSize::A5);
}

QTEST_MAIN(TestBookDialog)
#include "tst_bookdialog.moc"
