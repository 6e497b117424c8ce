/*
 * Drives the web-book export from the main window against a made-up book and checks the dialog,
 * the remembered settings and the site written to disk. WebFixture loads the window over two
 * tables, replaces the media converter with one that always fails, and queues answers for the fake
 * folder chooser and the prompt before each export. Each answer has to be queued before the export
 * button is clicked, because the export reads the answers after the dialog closes. Export checks
 * read the whole site back as bytes and look for or rule out known values from the table rows.
 */
#include "FakeExchangeServices.h"
#include "MainWindowFixture.h"

#include "gui/commands/ToolsController.h"
#include "gui/platform/UserSettings.h"
#include "gui/web/WebBookDialog.h"
#include "gui/web/WebCommands.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

namespace {

// Answers at once: the tests of the window are not about converting.
class RefusingConverter : public web::WebMediaConverter {
public:
    Result<web::WebMediaFile> convert(web::WebMediaKind, const QString& source, const QString&) override
    {
        // Every conversion fails with WebMediaMissing and the source path, so no media ends up in
        // an exported site.
        return Status::error(Status::Code::WebMediaMissing, {.path = source});
    }
};

// Every file of the site, read whole, one after the other.
QByteArray siteBytes(const QString& folder)
{
    QByteArray all;
    // Hidden files and subfolders are included, so a value written anywhere in the site is found;
    // a file that cannot be opened is skipped without failing.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

struct WebFixture {
    MainWindowFixture f;
    FakeSaveDialogs saveDialogs;
    QTemporaryDir out;

    WebFixture()
    {
        f.saveDialogs = &saveDialogs;
        // The mobile value in the class row is never chosen by default, so finding it in a site
        // shows that the mobile detail was exported.
        f.insert(u"class"_qs, {{u"姓名"_qs, u"张三"_qs}, {u"手机"_qs, u"13800000000"_qs}, {u"人生格言"_qs, u"天天向上"_qs}});
        f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
        if (!f.create())
            qFatal("the main window did not load");
        // The converter is set after create(), so every export made through this fixture uses the
        // refusing converter.
        f.w().tools().webCommands().setConverter(std::make_unique<RefusingConverter>());
    }

    WebBookDialog* open()
    {
        f.w().tools().actionExportWebBook->trigger();
        return f.w().tools().webCommands().dialog();
    }

    // Accepts the dialog into the folder given, answering the questions that follow.
    void exportTo(WebBookDialog* dialog, const QString& folder)
    {
        // The folder is queued before the click, because the export asks the fake save dialog for
        // its folder only after the dialog has closed.
        saveDialogs.folders.enqueue(folder);
        QTest::mouseClick(dialog->exportButton, Qt::LeftButton);
        // The export starts once the dialog has closed.
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestWebCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void detailsStartUnchosenAndThePasswordMustBeTypedTwice();
    void exportWritesTheSiteAndOffersToOpenIt();
    void anotherFolderOfTheSameNameIsLeftAlone();
    void aSiteWrittenBeforeIsReplacedOnlyWhenTheUserSaysSo();

private:
    QTemporaryDir m_config;
};

void TestWebCommands::initTestCase()
{
    // Settings written by remember() go to a throwaway folder, so earlier runs cannot change what
    // the dialog starts with.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void TestWebCommands::detailsStartUnchosenAndThePasswordMustBeTypedTwice()
{
    WebFixture w;
    WebBookDialog* dialog = w.open();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    for (QCheckBox* detail : {dialog->phone, dialog->mobile, dialog->qq, dialog->email, dialog->address, dialog->birthday})
        QVERIFY2(!detail->isChecked(), qPrintable(detail->text()));
    for (QCheckBox* part : {dialog->introduction, dialog->teachers, dialog->classmates, dialog->campus})
        QVERIFY(part->isChecked());
    QVERIFY(dialog->exportButton->isEnabled());
    QVERIFY(dialog->exportButton->isDefault());

    struct Case {
        QString password, again;
        bool ok;
    };
    // The cases are a matching pair that is too short, a long pair that differs only in the last
    // character, and a matching long pair; only the last one enables export.
    const QList<Case> cases{{u"short"_qs, u"short"_qs, false},
                            {u"同学录密码1234"_qs, u"同学录密码123"_qs, false},
                            {u"同学录密码1234"_qs, u"同学录密码1234"_qs, true}};
    dialog->protect->setChecked(true);
    for (const Case& c : cases) {
        dialog->password->setText(c.password);
        dialog->passwordAgain->setText(c.again);
        QCOMPARE(dialog->exportButton->isEnabled(), c.ok);
        QVERIFY(!dialog->passwordNote->text().isEmpty());
        // options() returns the typed password even while the export button is disabled, as long
        // as protect stays checked.
        QCOMPARE(dialog->options().password, c.password);
    }
    dialog->protect->setChecked(false);
    // Unchecking protect empties the password in options() even though the text fields still hold
    // it.
    QVERIFY(dialog->options().password.isEmpty());
    // Without a single part there is nothing to export.
    for (QCheckBox* part : {dialog->introduction, dialog->teachers, dialog->classmates, dialog->campus})
        part->setChecked(false);
    QVERIFY(!dialog->exportButton->isEnabled());
    // The state stored is what the boxes show at this moment, with all four parts off and protect
    // unchecked.
    dialog->remember();
    dialog->reject();

    // The parts are remembered, the details and the password never.
    WebBookDialog* again = w.open();
    QVERIFY(again);
    QVERIFY(!again->classmates->isChecked());
    again->classmates->setChecked(true);
    again->mobile->setChecked(true);
    again->protect->setChecked(true);
    again->password->setText(u"secret-pass-1234"_qs);
    again->passwordAgain->setText(u"secret-pass-1234"_qs);
    again->remember();
    {
        QFile ini(userSettings().fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray kept = ini.readAll();
        // The settings file is read raw: the part choice is stored as text, and the typed password
        // appears nowhere in it.
        QVERIFY(kept.contains("classmates=true"));
        QVERIFY(!kept.contains("secret-pass-1234"));
    }
    again->reject();
    WebBookDialog* third = w.open();
    QVERIFY(third->classmates->isChecked());
    QVERIFY(!third->mobile->isChecked());
    QVERIFY(!third->protect->isChecked());
    QVERIFY(third->password->text().isEmpty());
    third->reject();
}

void TestWebCommands::exportWritesTheSiteAndOffersToOpenIt()
{
    WebFixture w;
    WebBookDialog* dialog = w.open();
    QVERIFY(dialog);
    dialog->titleEdit->setText(u"阳光中学2008届高三(2)班"_qs);
    // This Yes answers the final question about opening the site, which is what produces the entry
    // in shell.opened.
    w.f.prompt.answers.enqueue(Prompt::Answer::Yes);
    w.exportTo(dialog, w.out.path());
    const QString site = QDir(w.out.path()).filePath(u"阳光中学2008届高三(2)班"_qs);
    QVERIFY2(QFile::exists(QDir(site).filePath(u"index.html"_qs)), qPrintable(site));
    // The last box says what was written and asks to open it; Yes opens the cover page.
    QVERIFY(!w.f.prompt.shown.isEmpty());
    // The message shows the path with native separators, so the expected path is converted the
    // same way before the search.
    QVERIFY2(w.f.prompt.shown.constLast().text.contains(QDir::toNativeSeparators(site)),
             qPrintable(w.f.prompt.shown.constLast().text));
    QCOMPARE(w.f.shell.opened, QStringList{QDir(site).filePath(u"index.html"_qs)});
    const QByteArray bytes = siteBytes(site);
    QVERIFY(bytes.contains(u"张三"_qs.toUtf8()));
    QVERIFY(bytes.contains(u"天天向上"_qs.toUtf8()));
    // A detail nobody chose is nowhere in the site.
    QVERIFY(!bytes.contains("13800000000"));
}

void TestWebCommands::anotherFolderOfTheSameNameIsLeftAlone()
{
    WebFixture w;
    const QString mine = QDir(w.out.path()).filePath(u"同学录"_qs);
    QVERIFY(QDir().mkpath(mine));
    QFile keep(QDir(mine).filePath(u"我的文件.txt"_qs));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    WebBookDialog* dialog = w.open();
    dialog->titleEdit->setText(u"同学录"_qs);
    // The count is taken just before the export, so the comparison below counts only the questions
    // this export asked.
    const qsizetype questions = w.f.prompt.questions().size();
    w.exportTo(dialog, w.out.path());
    // Nothing asked about that folder: it is not a web book, and the site goes beside it.
    QCOMPARE(w.f.prompt.questions().size(), questions + 1);
    QVERIFY(QFile::exists(QDir(mine).filePath(u"我的文件.txt"_qs)));
    QVERIFY(!QFile::exists(QDir(mine).filePath(u"index.html"_qs)));
    // The new site goes beside the user's folder under the same title with " (2)" added.
    QVERIFY(QFile::exists(QDir(w.out.path()).filePath(u"同学录 (2)/index.html"_qs)));
}

void TestWebCommands::aSiteWrittenBeforeIsReplacedOnlyWhenTheUserSaysSo()
{
    WebFixture w;
    const QString site = QDir(w.out.path()).filePath(u"同学录"_qs);
    WebBookDialog* first = w.open();
    first->titleEdit->setText(u"同学录"_qs);
    w.exportTo(first, w.out.path());
    QVERIFY(QFile::exists(QDir(site).filePath(u"index.html"_qs)));
    const QByteArray before = siteBytes(site);

    struct Case {
        Prompt::Answer answer;
        bool replaced;
    };
    // No comes first, so the Yes case still compares against the untouched first site; mobile is
    // checked so a replaced site can be told apart by the mobile value.
    for (const Case& c : {Case{Prompt::Answer::No, false}, Case{Prompt::Answer::Yes, true}}) {
        WebBookDialog* dialog = w.open();
        dialog->titleEdit->setText(u"同学录"_qs);
        dialog->mobile->setChecked(true);
        w.f.prompt.answers.enqueue(c.answer);
        w.exportTo(dialog, w.out.path());
        QVERIFY(w.f.prompt.questions().size() >= 1);
        QCOMPARE(siteBytes(site).contains("13800000000"), c.replaced);
        QCOMPARE(siteBytes(site) == before, !c.replaced);
        // In both cases the old site is either kept or overwritten in place, and no numbered
        // sibling folder is made.
        QVERIFY(!QFile::exists(QDir(w.out.path()).filePath(u"同学录 (2)"_qs)));
    }
}

QTEST_MAIN(TestWebCommands)
#include "tst_webcommands.moc"
