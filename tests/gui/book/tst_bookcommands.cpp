// The printed book from the tools menu of the shown main window: the options asked, the file chosen, the PDF made
// from what the book holds, and nothing left behind when the user cancels or the file cannot be written.
#include "MainWindowFixture.h"
#include "TestFiles.h"
#include "core/book/PdfProbe.h"
#include "gui/commands/ToolsController.h"

#include "core/intro/DocumentFile.h"

#include <QFile>
#include <QTextDocument>

using namespace mb;

namespace {

// Puts one teacher and one classmate in the book, so an exported or previewed PDF has names and a
// message to look for.
void addPeople(MainWindowFixture& f)
{
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"李明华"_qs}, {u"执教课程"_qs, u"数学"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}, {u"同学赠言"_qs, u"友谊长存"_qs}});
}

} // namespace

class TestBookCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exportWritesTheBookWhereTheUserSaid();
    void theTitleProposedIsTheIntroductionsFirstLine();
    void cancelOrFailureLeavesNoFile_data();
    void cancelOrFailureLeavesNoFile();
    void printingGoesThroughThePreview();
};

void TestBookCommands::initTestCase()
{
    // Every test reads PDF text through pdfprobe, so without its tools the whole case is skipped
    // rather than failed.
    if (!pdfprobe::available())
        QSKIP("poppler-utils are not installed");
}

void TestBookCommands::exportWritesTheBookWhereTheUserSaid()
{
    MainWindowFixture f;
    addPeople(f);
    const QString out = f.dir.filePath(u"纪念册.pdf"_qs);
    f.dialogs.savePaths.enqueue(out);
    // The fake dialog accepts the proposed options with only the title changed; finding this title
    // in the PDF shows the chosen options were used, not the proposed ones.
    f.book.change = [](BookOptions& o) { o.title = u"三年二班"_qs; };
    f.w().tools().actionExportBook->trigger();

    QVERIFY(f.book.asked);
    QVERIFY(!f.book.askedForPrinting);
    QVERIFY(QFile::exists(out));
    // The pages are joined into one string before searching, so a name is found whichever page it
    // falls on.
    const QString text = pdfprobe::compact(pdfprobe::pages(out).join(u' '));
    for (const QString& expected : {u"三年二班"_qs, u"李明华"_qs, u"王小明"_qs, u"友谊长存"_qs})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QCOMPARE(f.prompt.messages().size(), 1);
    QCOMPARE(f.prompt.messages().first().title, u"提示"_qs);
    QVERIFY(f.prompt.messages().first().text.contains(out));
}

void TestBookCommands::theTitleProposedIsTheIntroductionsFirstLine()
{
    MainWindowFixture f;
    f.book.accept = false;
    f.w().tools().actionExportBook->trigger();
    // With no introduction saved, the default title is proposed; the options are refused, so
    // nothing is written.
    QCOMPARE(f.book.asked->title, u"毕业纪念册"_qs);

    QTextDocument intro;
    // The first line is empty, so the expected title is the first line that has text, here the
    // second.
    intro.setPlainText(u"\n阳光中学 2026 届\n我们的学校……"_qs);
    QVERIFY(saveRtfFile(intro, f.w().paths().introduction()).isOk());
    f.w().tools().actionPrintBook->trigger();
    QCOMPARE(f.book.asked->title, u"阳光中学 2026 届"_qs);
    QVERIFY(f.book.askedForPrinting);
    // Refused options stop printing before the preview is opened.
    QCOMPARE(f.book.previews, 0);
}

void TestBookCommands::cancelOrFailureLeavesNoFile_data()
{
    QTest::addColumn<bool>("acceptOptions");
    QTest::addColumn<bool>("choosePath");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<int>("messages");
    QTest::newRow("options cancelled") << false << true << true << 0;
    QTest::newRow("file dialog cancelled") << true << false << true << 0;
    // Only this row reaches the writer; its failure is reported in one error box, while cancelling
    // either dialog says nothing.
    QTest::newRow("folder cannot be written") << true << true << false << 1;
}

void TestBookCommands::cancelOrFailureLeavesNoFile()
{
    QFETCH(bool, acceptOptions);
    QFETCH(bool, choosePath);
    QFETCH(bool, writable);
    QFETCH(int, messages);
    MainWindowFixture f;
    addPeople(f);
    // /proc refuses new files even to root.
    const QString out = writable ? f.dir.filePath(u"book.pdf"_qs) : u"/proc/memorybook-book.pdf"_qs;
    f.book.accept = acceptOptions;
    if (choosePath)
        f.dialogs.savePaths.enqueue(out);
    f.w().tools().actionExportBook->trigger();
    // Whichever step stops the export, no file may be left at the path.
    QVERIFY(!QFile::exists(out));
    QCOMPARE(f.prompt.messages().size(), messages);
    if (messages) {
        QCOMPARE(f.prompt.messages().first().title, u"错误"_qs);
        QVERIFY(f.prompt.messages().first().text.startsWith(u"纪念册没有导出："_qs));
    }
}

void TestBookCommands::printingGoesThroughThePreview()
{
    MainWindowFixture f;
    addPeople(f);
    // The fake preview paints into this file and answers print; the book must pass through it
    // exactly once, with no message afterwards.
    f.book.previewFile = f.dir.filePath(u"preview.pdf"_qs);
    f.w().tools().actionPrintBook->trigger();
    QCOMPARE(f.book.previews, 1);
    QVERIFY(f.book.askedForPrinting);
    const QString text = pdfprobe::compact(pdfprobe::pages(f.book.previewFile).join(u' '));
    QVERIFY(text.contains(u"李明华"_qs));
    QVERIFY(text.contains(u"王小明"_qs));
    QVERIFY(f.prompt.messages().isEmpty());
}

QTEST_MAIN(TestBookCommands)
#include "tst_bookcommands.moc"
