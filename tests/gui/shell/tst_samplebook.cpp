// The sample book from the tools menu: a window of its own over a copy, every view filled in, nothing changeable,
// and neither the user's book nor the shipped sample touched.
#include "MainWindowFixture.h"

#include "core/storage/Installation.h"
#include "gui/commands/ToolsController.h"
#include "gui/intro/Form1.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/views/ImageBox.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QTextEdit>

using namespace mb;

// Registers RecordKind with the meta-type system so that QTest::addColumn<RecordKind> and QFETCH
// can carry it through the data rows.
Q_DECLARE_METATYPE(mb::RecordKind)

namespace {

// Every file under the folder with a hash of its content.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Keys are paths relative to the folder, and values are SHA-256 digests of each file's bytes.
    // Hidden files and subfolders are included, and a file that cannot be opened is left out.
    // Comparing two snapshots with == therefore catches a file that was added, removed or
    // rewritten.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(file.fileName()),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// Reads one field of the current record as text, and gives an empty string when there is no
// recordset or the read fails. With a null recordset it builds a RecordsetClosed error instead of
// dereferencing the pointer, so callers can check the result with isEmpty or startsWith.
QString field(Recordset* rs, const QString& name)
{
    Result<QVariant> v = rs ? rs->field(name).value() : Result<QVariant>(Status::error(Status::Code::RecordsetClosed));
    return v ? v->toString() : QString();
}

} // namespace

// QtTest runs init before each private slot, so every test fails early with a clear message if the
// built sample is absent.
class TestSampleBook : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyViewShowsRecordsWithTheirPhotos_data();
    void everyViewShowsRecordsWithTheirPhotos();
    void voiceMessageIntroductionAndDirectoryAreFilledIn();
    void nothingInTheSampleCanBeChanged();
    void closingLeavesTheUserBookAndTheShippedSampleAsTheyWere();

private:
    // The user's own book with one teacher, and the sample opened from its tools menu.
    MDIForm1* openSample(MainWindowFixture& f);
};

void TestSampleBook::init()
{
    QVERIFY2(QFile::exists(sampleBookFolder(QStringLiteral(MEMORYBOOK_SHARED)) + u"/gm.mdb"_qs),
             "the sample book is made by the build (target sample_book)");
}

// The shared folder is set before create so that the fixture can find the shipped sample. Returns
// nullptr when the fixture cannot be created, and each caller verifies the pointer. The user's
// teacher inserted here is a marker that the walk later checks never shows up in the sample.
MDIForm1* TestSampleBook::openSample(MainWindowFixture& f)
{
    f.sharedFolder = QStringLiteral(MEMORYBOOK_SHARED);
    if (!f.create())
        return nullptr;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"自己的老师"_qs}});
    f.w().tools().actionOpenSample->trigger();
    return f.w().sampleWindow();
}

// Each row gives a record kind, the field that names its records (campus corners use their text
// introduction), and the text the sample's first record starts with.
void TestSampleBook::everyViewShowsRecordsWithTheirPhotos_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("first");
    QTest::newRow("teachers") << RecordKind::Teacher << u"姓名"_qs << u"林静怡"_qs;
    QTest::newRow("classmates") << RecordKind::Classmate << u"姓名"_qs << u"陈思远"_qs;
    QTest::newRow("campus") << RecordKind::Campus << u"文字简介"_qs << u"图书馆"_qs;
}

void TestSampleBook::everyViewShowsRecordsWithTheirPhotos()
{
    QFETCH(RecordKind, kind);
    QFETCH(QString, nameField);
    QFETCH(QString, first);
    MainWindowFixture f;
    MDIForm1* sample = openSample(f);
    QVERIFY(sample);
    QVERIFY(sample->isVisible());
    QCOMPARE(sample->windowTitle(), u"示例纪念册（只读）"_qs);
    // The sample is opened from a folder that differs from the one holding the user's book.
    QVERIFY(sample->paths().folder() != f.dir.path());
    // It opens on its teachers, and says in the window that it is a sample that cannot be changed.
    QVERIFY(sample->view(RecordKind::Teacher) && sample->view(RecordKind::Teacher)->isVisible());
    auto* notice = sample->findChild<QLabel*>(u"sampleNoticeText"_qs);
    QVERIFY(notice && notice->isVisible());
    QVERIFY(notice->text().contains(u"示例纪念册"_qs) && notice->text().contains(u"不能修改"_qs));
    // The notice belongs only to the sample window; the user's main window must not carry one.
    QVERIFY(!f.w().findChild<QLabel*>(u"sampleNoticeText"_qs));

    switch (kind) {
    case RecordKind::Teacher: sample->mnuteacher_Click(); break;
    case RecordKind::Classmate: sample->mnustudent_Click(); break;
    // Every kind other than teachers and classmates, here only Campus, is reached through the sign
    // menu.
    default: sample->mnusign_Click(); break;
    }
    RecordView* view = sample->view(kind);
    QVERIFY(view);
    Recordset* rs = view->adodc()->recordset();
    QVERIFY(field(rs, nameField).startsWith(first));
    // Walk every record to the end: each has its text and its photo on the screen.
    int records = 0;
    QStringList seen;
    for (;;) {
        ++records;
        QVERIFY2(view->Image1->hasPicture(), qPrintable(field(rs, nameField)));
        QVERIFY(!field(rs, nameField).isEmpty());
        seen << field(rs, nameField);
        // The end of the records is detected by a prompt: the prompt count is taken before moving
        // next, and a new prompt means the move was refused at the last record.
        const qsizetype shown = f.prompt.shown.size();
        sample->mnunext_Click();
        if (f.prompt.shown.size() > shown)
            break; // "记录已经到达底部"
        // The cap of 50 stops an endless loop if the end prompt never appears.
        QVERIFY(records < 50);
    }
    // At least three records must be walked, and on failure the message lists the names seen.
    QVERIFY2(records >= 3, qPrintable(seen.join(u", "_qs)));
    QVERIFY(!seen.contains(u"自己的老师"_qs));
}

void TestSampleBook::voiceMessageIntroductionAndDirectoryAreFilledIn()
{
    MainWindowFixture f;
    MDIForm1* sample = openSample(f);
    QVERIFY(sample);

    sample->mnuteacher_Click();
    sample->mnuvidio_Click();
    // The player fake records each file it is asked to open; here exactly one voice file must have
    // been opened.
    QCOMPARE(f.player.opened.size(), 1);
    const QString voice = f.player.opened.first();
    QVERIFY2(voice.startsWith(sample->paths().musicFolder()) && voice.endsWith(u".wav"), qPrintable(voice));
    QVERIFY(QFileInfo(voice).size() > 44); // more than a bare WAV header: the synthesiser spoke

    sample->mnuschool_Click();
    Form1* editor = sample->schoolEditor();
    QVERIFY(editor);
    QVERIFY(editor->findChild<QTextEdit*>(u"RichTextBox1"_qs)->toPlainText().contains(u"湖畔中学"_qs));
    // The introduction editor opens with the school's text, but its save button stays disabled in
    // the sample.
    QVERIFY(!editor->findChild<QPushButton*>(u"Command1"_qs)->isEnabled()); // 保存

    sample->openDirectory();
    DirectoryWindow* directory = sample->directoryWindow();
    QVERIFY(directory);
    // The directory's count label must report nine people.
    QCOMPARE(directory->findChild<QLabel*>(u"countLabel"_qs)->text(), u"共 9 人"_qs);
}

void TestSampleBook::nothingInTheSampleCanBeChanged()
{
    MainWindowFixture f;
    MDIForm1* sample = openSample(f);
    QVERIFY(sample);
    sample->mnustudent_Click();
    for (QAction* a : {sample->mnuadd, sample->mnurepair, sample->mnudel, sample->mnuremove, sample->tools().actionImportRoster,
                       sample->tools().actionRestore, sample->tools().actionChangePassword, sample->tools().actionOpenSample})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    for (const char* key : {"add", "modify", "del"})
        QVERIFY(!sample->toolbarButton(QString::fromLatin1(key))->isEnabled());
    // Reading commands stay.
    for (QAction* a : {sample->tools().actionDirectory, sample->tools().actionExportBook, sample->tools().actionExportContacts,
                       sample->mnufirst, sample->mnuvidio})
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    // A command reached some other way does not start an edit either.
    sample->mnuadd_Click();
    sample->mnurepair_Click();
    RecordView* view = sample->view(RecordKind::Classmate);
    QVERIFY(!view->editableControls().first()->isEnabled());
    QVERIFY(!sample->mnuok->isEnabled());
    // The user's own window is not limited.
    QVERIFY(f.w().mnuadd->isEnabled() && f.w().tools().actionImportRoster->isEnabled() && f.w().tools().actionOpenSample->isEnabled());
}

void TestSampleBook::closingLeavesTheUserBookAndTheShippedSampleAsTheyWere()
{
    MainWindowFixture f;
    f.sharedFolder = QStringLiteral(MEMORYBOOK_SHARED);
    QVERIFY(f.create());
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"自己的老师"_qs}});
    // The shipped folder and the user's folder are hashed before anything opens, so that after
    // closing both can be compared byte for byte.
    const QString shipped = sampleBookFolder(f.sharedFolder);
    const QMap<QString, QByteArray> userBefore = snapshot(f.dir.path());
    const QMap<QString, QByteArray> shippedBefore = snapshot(shipped);

    f.w().tools().actionOpenSample->trigger();
    // A QPointer becomes null once the window is deleted, which is what the check after closing
    // relies on.
    QPointer<MDIForm1> sample = f.w().sampleWindow();
    QVERIFY(sample);
    f.w().tools().actionOpenSample->trigger(); // again: the same window
    QCOMPARE(f.w().sampleWindow(), sample.data());
    const QString copy = sample->paths().folder();
    // Everything that reads, including the directory, which files search keys into the book it opens.
    sample->mnuteacher_Click();
    sample->mnustudent_Click();
    sample->mnusign_Click();
    sample->openDirectory();
    sample->mnuvidio_Click();
    QVERIFY(sample->close());
    // Processes the pending deferred deletion right away, so that the QPointer check and the
    // removal of the copy can be observed within this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!sample);
    // The temporary copy the sample window read from must be gone after the close.
    QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));

    QCOMPARE(snapshot(f.dir.path()), userBefore);
    QCOMPARE(snapshot(shipped), shippedBefore);
    // The user's book still opens on its own teacher after the sample has come and gone.
    f.w().mnuteacher_Click();
    QCOMPARE(f.currentName(RecordKind::Teacher), u"自己的老师"_qs);
}

QTEST_MAIN(TestSampleBook)
#include "tst_samplebook.moc"
