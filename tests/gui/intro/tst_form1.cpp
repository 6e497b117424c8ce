/*
 * Drives the school-introduction window Form1 through its buttons, menus and handler methods,
 * using a fake prompt and fake file, colour and font dialogs instead of a user. Each test gets a
 * fresh temporary folder that serves as the application folder, so sys.txt and any imported files
 * live there and are removed afterwards. Dialog answers are queued before a command runs, and an
 * empty queue acts as a cancelled dialog. The fakes record what was shown, so tests can check
 * titles, filters and starting values. Forms closed by saving or by the close box are deleted
 * later, so tests flush deferred deletes before checking that they are gone.
 */
#include "gui/intro/Form1.h"
#include "core/intro/LineBreaks.h"
#include "core/intro/RtfReader.h"

#include "DocumentProbe.h"
#include "TestFiles.h"
#include "fakes/FakeFileDialogs.h"
#include "fakes/FakePrompt.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace mb;
using namespace mb::test;

namespace {

// Also records where the colour and font dialogs start.
class RecordingDialogs : public FakeFileDialogs {
public:
    // Records the colour the dialog starts from, then defers to FakeFileDialogs for the answer.
    std::optional<QColor> color(const QColor& initial) override
    {
        colorStarts.append(initial);
        return FakeFileDialogs::color(initial);
    }
    // Records the font the dialog starts from, then defers to FakeFileDialogs for the answer.
    std::optional<QFont> font(const QFont& initial) override
    {
        fontStarts.append(initial);
        return FakeFileDialogs::font(initial);
    }
    // Each list gets one entry per dialog shown, in call order. Tests compare the whole list or
    // only its last entry.
    QList<QColor> colorStarts;
    QList<QFont> fontStarts;
};

// Selects the first occurrence of needle. QTextDocument::find gives a null cursor when the text is
// absent, and that fails the test with the needle as its message.
void select(QTextEdit* edit, const QString& needle)
{
    QTextCursor c = edit->document()->find(needle);
    QVERIFY2(!c.isNull(), qPrintable(needle));
    edit->setTextCursor(c);
}

// What a user writes: a centred bold title, then a paragraph with a few formats.
void writeIntroduction(QTextEdit* edit)
{
    // The cursor starts at position 0 of the empty document, so the centred block format applies
    // only to the first paragraph.
    QTextCursor c(edit->document());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    QTextCharFormat title;
    title.setFontFamilies({QStringLiteral("楷体_GB2312")});
    title.setFontPointSize(16);
    title.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("学校简介"), title);
    // The new block is inserted with default block and character formats. This keeps the second
    // paragraph from inheriting the centring and the title's bold 16-point font.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("我们的学校创建于1950年，"));
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontUnderline(true);
    c.insertText(QStringLiteral("校训是“团结、勤奋”。"), red);
    // After the red underlined run, the paragraph ends with a tab and ASCII text in the default
    // format.
    c.insertText(QStringLiteral("\tEnd"), QTextCharFormat());
}

} // namespace

// Each slot is one test case, and each _data slot supplies rows for the slot of the same name. The
// prompt and dialog fakes are members handed to every Form1 by reference, so they outlive any form
// created within a test.
class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void tabOrder();
    void colourAndFontCommandsInTheContextMenu();
    void opensEmptyEvenWhenAnIntroductionWasSaved();
    void saveWritesRtfAndCloses();
    void saveOfAnEmptyEditorReplacesTheIntroduction();
    void failedSaveIsReportedAndKeepsTheText_data();
    void failedSaveIsReportedAndKeepsTheText();
    void importAsksForRtfOrTextInTheApplicationFolder();
    void importReplacesTheText_data();
    void importReplacesTheText();
    void longUnbreakableRunIsWrappedAnywhere_data();
    void longUnbreakableRunIsWrappedAnywhere();
    void cancelledImportChangesNothing();
    void cancelledImportDoesNotReloadTheLastFile();
    void failedImportIsReportedAndKeepsTheText_data();
    void failedImportIsReportedAndKeepsTheText();
    void colourCommand();
    void cancelledColourChangesNothing();
    void colourAppliesToWhatIsTypedNext();
    void fontCommand();
    void cancelledFontChangesNothing();
    void savedIntroductionComesBackByImport();
    void showInBringsTheOpenEditorToTheFront();
    void closeBoxDiscardsWithoutAsking();

private:
    std::unique_ptr<Form1> makeForm();
    // Looks up the rich text box by its object name. It returns null if the form has no such
    // child.
    QTextEdit* text(QWidget* form) { return form->findChild<QTextEdit*>(QStringLiteral("RichTextBox1")); }
    // This is the file Form1 saves to, inside the temporary application folder.
    QString sysTxt() const { return m_dir->filePath(QStringLiteral("sys.txt")); }

    // Recreated in init and destroyed in cleanup, which removes the folder and everything the test
    // wrote to it.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakePrompt m_prompt;
    RecordingDialogs m_dialogs;
};

void TestForm1::init()
{
    // A new folder for each test keeps a sys.txt written by one test from being seen by the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Resetting the fakes clears any queued answers and recorded calls left over from the previous
    // test.
    m_prompt = FakePrompt();
    m_dialogs = RecordingDialogs();
}

void TestForm1::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<Form1> TestForm1::makeForm()
{
    auto form = std::make_unique<Form1>(m_dir->path(), m_prompt, m_dialogs);
    // Form1 is built with delete-on-close set, as windowAndControls checks. Turning it off leaves
    // the unique_ptr as the only owner, so a close during the test cannot schedule a second
    // deletion.
    form->setAttribute(Qt::WA_DeleteOnClose, false); // the test owns it
    return form;
}

void TestForm1::windowAndControls()
{
    Form1 form(m_dir->path(), m_prompt, m_dialogs);
    QCOMPARE(form.objectName(), u"Form1"_qs);
    QCOMPARE(form.windowTitle(), u"学校简介"_qs);
    // At 15 twips a pixel (1440 per inch over 96 dots), 6705 / 15 = 447 and 5325 / 15 = 355.
    QCOMPARE(form.size(), QSize(447, 355)); // 6705 x 5325 twips
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.palette().color(QPalette::Window), QColor(255, 128, 255));
    QVERIFY(form.autoFillBackground());
    QVERIFY(form.testAttribute(Qt::WA_DeleteOnClose));

    QTextEdit* box = text(&form);
    QVERIFY(box);
    QCOMPARE(box->geometry(), QRect(24, 16, 393, 281));
    QVERIFY(box->acceptRichText());
    QVERIFY(box->document()->isEmpty());

    // Each button is checked for its caption, its position and its font. Later tests show that
    // Command1 saves and Command2 imports.
    const struct {
        const char* name;
        QString caption;
        QRect geometry;
    } buttons[] = {{"Command1", u"保存"_qs, QRect(296, 312, 73, 33)}, {"Command2", u"导入"_qs, QRect(80, 312, 73, 33)}};
    for (const auto& b : buttons) {
        auto* button = form.findChild<QPushButton*>(QLatin1String(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), b.caption);
        QCOMPARE(button->geometry(), b.geometry);
        QCOMPARE(button->font().family(), u"宋体"_qs);
        QCOMPARE(button->font().pixelSize(), 16); // 12 points at the form's 96 dots an inch
    }
}

void TestForm1::tabOrder()
{
    Form1 form(m_dir->path(), m_prompt, m_dialogs);
    const QList<QWidget*> controls{text(&form), form.findChild<QWidget*>(u"Command1"_qs),
                                   form.findChild<QWidget*>(u"Command2"_qs)};
    QList<QWidget*> order;
    // Walks the circular focus chain once, from the text box back round to it. Each of the three
    // controls is recorded the first time it appears and other widgets are skipped, so only their
    // relative order is checked.
    QWidget* w = controls.first();
    do {
        if (controls.contains(w) && !order.contains(w))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != controls.first());
    QCOMPARE(order, controls);
}

void TestForm1::colourAndFontCommandsInTheContextMenu()
{
    Form1 form(m_dir->path(), m_prompt, m_dialogs);
    auto* file = form.findChild<QMenu*>(u"mnufile"_qs);
    QVERIFY(file);
    QCOMPARE(file->title(), u"文件"_qs);
    QVERIFY(!file->isVisible());
    auto* color = form.findChild<QAction*>(u"mnucolor"_qs);
    auto* font = form.findChild<QAction*>(u"mnufont"_qs);
    QVERIFY(color && font);
    QCOMPARE(color->text(), u"颜色"_qs);
    QCOMPARE(font->text(), u"字体"_qs);
    // The file menu holds exactly the colour and font actions, in that order, and is not shown on
    // the form.
    QCOMPARE(file->actions(), (QList<QAction*>{color, font}));

    // The caller owns the returned context menu, so the unique_ptr deletes it. The same two action
    // objects appear in it, not copies.
    const std::unique_ptr<QMenu> menu(form.createRichTextBox1Menu());
    const QList<QAction*> actions = menu->actions();
    QVERIFY(actions.contains(color));
    QVERIFY(actions.contains(font));
    QStringList names;
    for (QAction* a : actions)
        names.append(a->objectName());
    QVERIFY2(names.contains(u"edit-copy"_qs) && names.contains(u"edit-paste"_qs), qPrintable(names.join(u',')));
    // With n actions, colour must sit at n - 2 and font at n - 1. For example, 12 actions put them
    // at 10 and 11.
    QCOMPARE(actions.indexOf(color), actions.size() - 2); // after the usual edit actions
    QCOMPARE(actions.indexOf(font), actions.size() - 1);

    // Choosing the item in the menu runs the command.
    m_dialogs.colors.enqueue(QColor(0, 0, 255));
    // trigger() goes through the action's connection, so one recorded start shows that the menu
    // item reaches the colour command.
    color->trigger();
    QCOMPARE(m_dialogs.colorStarts.size(), 1);
    m_dialogs.fonts.enqueue(QFont(u"Arial"_qs, 20));
    font->trigger();
    QCOMPARE(m_dialogs.fontStarts.size(), 1);
}

void TestForm1::opensEmptyEvenWhenAnIntroductionWasSaved()
{
    // A saved sys.txt exists before the form opens, yet the editor must still start empty rather
    // than load it.
    QVERIFY(writeBytes(sysTxt(), "{\\rtf1 saved introduction}"));
    Form1 form(m_dir->path(), m_prompt, m_dialogs);
    QVERIFY(text(&form)->document()->isEmpty());
}

void TestForm1::saveWritesRtfAndCloses()
{
    QMdiArea area;
    // The form deletes itself on close, so a QPointer is used to watch it become null.
    QPointer<Form1> form = new Form1(m_dir->path(), m_prompt, m_dialogs);
    QPointer<QMdiSubWindow> sub = form->showIn(area);
    writeIntroduction(text(form));
    const QStringList expectedRuns = runs(*text(form)->document());

    QTest::mouseClick(form->findChild<QPushButton*>(u"Command1"_qs), Qt::LeftButton);
    // Closing with delete-on-close calls deleteLater, so deferred deletions are flushed before the
    // pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(m_prompt.shown.isEmpty());
    QVERIFY(form.isNull()); // closed, and its frame with it
    QVERIFY(sub.isNull());
    QVERIFY(area.subWindowList().isEmpty());
    const QByteArray saved = readBytes(sysTxt());
    // The saved file is RTF that declares the ANSI character set with code page 936.
    QVERIFY(saved.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    QTextDocument back;
    // The file is read back and its runs are compared with those taken before the save.
    QVERIFY(readRtf(saved, &back).isOk());
    QCOMPARE(runs(back), expectedRuns);
}

void TestForm1::saveOfAnEmptyEditorReplacesTheIntroduction()
{
    QVERIFY(writeBytes(sysTxt(), "{\\rtf1 an older introduction}"));
    QPointer<Form1> form = new Form1(m_dir->path(), m_prompt, m_dialogs);
    // Command1_Click is the save button's handler. Calling it directly skips the mouse click used
    // in the test above.
    form->Command1_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());
    const QByteArray saved = readBytes(sysTxt());
    QVERIFY(saved.startsWith("{\\rtf1"));
    // The older text is overwritten, not appended to.
    QVERIFY(!saved.contains("older"));
    QTextDocument back;
    // Seeding the target with text means isEmpty below shows that readRtf replaced it with the
    // empty saved document.
    back.setPlainText(u"x"_qs);
    QVERIFY(readRtf(saved, &back).isOk());
    QVERIFY(back.isEmpty());
}

void TestForm1::failedSaveIsReportedAndKeepsTheText_data()
{
    QTest::addColumn<bool>("readOnlyFile");
    // There are two ways the write can fail: a file whose write permission is removed, and a
    // folder that takes the file's name.
    QTest::newRow("read-only sys.txt") << true;
    QTest::newRow("folder named sys.txt") << false;
}

void TestForm1::failedSaveIsReportedAndKeepsTheText()
{
    QFETCH(bool, readOnlyFile);
    const QByteArray old = "{\\rtf1 protected}";
    if (readOnlyFile) {
        QVERIFY(writeBytes(sysTxt(), old));
        // Only the read bits for owner and group are left, so opening the file for writing fails.
        QVERIFY(QFile::setPermissions(sysTxt(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else {
        QVERIFY(QDir(m_dir->path()).mkdir(u"sys.txt"_qs));
    }
    QMdiArea area;
    QPointer<Form1> form = new Form1(m_dir->path(), m_prompt, m_dialogs);
    QPointer<QMdiSubWindow> sub = form->showIn(area);
    writeIntroduction(text(form));
    const QString before = text(form)->document()->toHtml();

    // The save fails here, so the form must stay open and keep its text.
    form->Command1_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!form.isNull());
    QVERIFY(!sub.isNull() && !sub->isHidden());
    QCOMPARE(text(form)->document()->toHtml(), before);
    QCOMPARE(m_prompt.messages().size(), 1);
    const FakePrompt::Shown shown = m_prompt.messages().first();
    QCOMPARE(shown.title, u"错误"_qs);
    QCOMPARE(shown.icon, Prompt::Icon::Critical);
    // The error text names the file with the platform's native separators.
    QVERIFY2(shown.text.contains(QDir::toNativeSeparators(sysTxt())), qPrintable(shown.text));
    if (readOnlyFile)
        QCOMPARE(readBytes(sysTxt()), old);
    // Listing only files shows that the failed save left nothing else behind. There is just the
    // protected sys.txt, or no file at all when sys.txt is a folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             readOnlyFile ? QStringList{u"sys.txt"_qs} : QStringList());
}

void TestForm1::importAsksForRtfOrTextInTheApplicationFolder()
{
    auto form = makeForm();
    // No file is queued, so the open dialog is cancelled. Only the request it was shown with is
    // checked.
    form->Command2_Click();
    QCOMPARE(m_dialogs.requests.size(), 1);
    const FakeFileDialogs::Request r = m_dialogs.requests.first();
    // The filter offers RTF first, then plain text. The folder is the path given to the
    // constructor.
    QCOMPARE(r.filter, u"(*.rtf);;(*.txt)"_qs);
    QCOMPARE(r.folder, m_dir->path());
    QCOMPARE(r.title, u"打开"_qs);
}

void TestForm1::importReplacesTheText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("bold");
    // The RTF row declares code page 936 and bolds its first paragraph. The expected column gives
    // the paragraphs it must yield.
    QTest::newRow("rtf") << u"intro.rtf"_qs
                         << QByteArray(
                                "{\\rtf1\\ansi\\ansicpg936 {\\b \\'d1\\'a7\\'d0\\'a3}\\par \\'bc\\'f2\\'bd\\'e9}")
                         << QStringList{u"学校"_qs, u"简介"_qs} << true;
    // UTF-8 text with a bare line feed and GB18030 text with CR LF must both give the same two
    // paragraphs, so both encodings and both line endings have to be understood.
    QTest::newRow("utf-8 text") << u"intro.txt"_qs << u"学校\n简介"_qs.toUtf8() << QStringList{u"学校"_qs, u"简介"_qs}
                                << false;
    QStringEncoder gb("GB18030");
    QTest::newRow("gb18030 text") << u"intro.txt"_qs << QByteArray(gb(u"学校\r\n简介"_qs))
                                  << QStringList{u"学校"_qs, u"简介"_qs} << false;
}

void TestForm1::importReplacesTheText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    QFETCH(bool, bold);
    const QString path = m_dir->filePath(name);
    QVERIFY(writeBytes(path, data));
    auto form = makeForm();
    // The editor already holds the formatted introduction, so matching paragraphs below show that
    // the import replaced it.
    writeIntroduction(text(form.get()));
    m_dialogs.files.enqueue(path);
    form->Command2_Click();
    QVERIFY(m_prompt.shown.isEmpty());
    QCOMPARE(mb::test::paragraphs(*text(form.get())->document()), expected);
    QCOMPARE(formatOf(*text(form.get())->document(), expected.first()).font().bold(), bold);
    // No foreground brush on the first paragraph means the red of the old text did not carry over.
    QVERIFY(formatOf(*text(form.get())->document(), expected.first()).foreground().style() == Qt::NoBrush);
}

void TestForm1::longUnbreakableRunIsWrappedAnywhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("anywhere");
    // A run of exactly kLongestWordWrappedRun letters still wraps at word boundaries. One letter
    // more switches the editor to wrapping anywhere.
    const QByteArray letters(mb::kLongestWordWrappedRun, 'a');
    QTest::newRow("letters at the limit") << u"run.txt"_qs << letters << false;
    QTest::newRow("letters over the limit") << u"run.txt"_qs << letters + 'b' << true;
    // The long run need not start the text. Here it follows three words and is two letters over
    // the limit.
    QTest::newRow("a long run after words") << u"run.txt"_qs << "a few words " + letters + "bc" << true;
    // The RTF row puts the over-long run in a first paragraph, followed by a second paragraph.
    QTest::newRow("rtf") << u"run.rtf"_qs << "{\\rtf1\\ansi " + letters + "bc\\par end}" << true;
    // Five ideographs repeated 4000 times make 20,000 characters without spaces, and the English
    // row makes 32,000. Both can break between ideographs or at spaces, so length alone does not
    // switch the wrap mode.
    QTest::newRow("chinese paragraph") << u"run.txt"_qs << u"毕业纪念册"_qs.repeated(4000).toUtf8() << false;
    QTest::newRow("english words") << u"run.txt"_qs << QByteArray("graduation book ").repeated(2000) << false;
}

// Laid out at word boundaries, a run no line may break took the editor time growing with its square (300,000
// letters: seconds, a million: minutes); such a text is shown broken anywhere, and the next text at word
// boundaries again. The text itself is what the file holds.
void TestForm1::longUnbreakableRunIsWrappedAnywhere()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(bool, anywhere);
    const QString path = m_dir->filePath(name);
    QVERIFY(writeBytes(path, data));
    auto form = makeForm();
    form->show();
    m_dialogs.files.enqueue(path);
    form->Command2_Click();
    QVERIFY(m_prompt.shown.isEmpty());
    QTextEdit* edit = text(form.get());
    QCOMPARE(edit->wordWrapMode(),
             anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Plain text must come through unchanged. For RTF only the run itself is checked, since the
    // document also holds the paragraph after it.
    if (name.endsWith(u".txt"))
        QCOMPARE(edit->toPlainText(), QString::fromUtf8(data));
    else
        QVERIFY(edit->toPlainText().contains(QString(mb::kLongestWordWrappedRun, u'a') + u"bc"_qs));

    // Importing an ordinary file afterwards must switch back to word-boundary wrapping.
    const QString plain = m_dir->filePath(u"plain.txt"_qs);
    QVERIFY(writeBytes(plain, u"学校简介"_qs.toUtf8()));
    m_dialogs.files.enqueue(plain);
    form->Command2_Click();
    QCOMPARE(edit->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestForm1::cancelledImportChangesNothing()
{
    auto form = makeForm();
    writeIntroduction(text(form.get()));
    const QString before = text(form.get())->document()->toHtml();
    form->Command2_Click(); // no answer queued: the dialog is cancelled
    // The dialog was still shown once.
    QCOMPARE(m_dialogs.requests.size(), 1);
    QCOMPARE(text(form.get())->document()->toHtml(), before);
    QVERIFY(m_prompt.shown.isEmpty());
}

void TestForm1::cancelledImportDoesNotReloadTheLastFile()
{
    const QString path = m_dir->filePath(u"a.txt"_qs);
    QVERIFY(writeBytes(path, "imported"));
    auto form = makeForm();
    m_dialogs.files.enqueue(path);
    form->Command2_Click();
    QCOMPARE(text(form.get())->toPlainText(), u"imported"_qs);
    text(form.get())->append(u"edited afterwards"_qs);
    // Nothing is queued, so the second import must not reopen a.txt, and the appended line
    // survives.
    form->Command2_Click(); // cancelled
    QCOMPARE(text(form.get())->toPlainText(), u"imported\nedited afterwards"_qs);
}

void TestForm1::failedImportIsReportedAndKeepsTheText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("missing file") << u"missing.rtf"_qs << QByteArray();
    QTest::newRow("not an rtf document") << u"fake.rtf"_qs << QByteArray("<html>not rtf</html>");
    // The explicit length of 10 keeps the four zero bytes, which a plain C-string constructor
    // would cut off.
    QTest::newRow("binary file") << u"picture.txt"_qs << QByteArray("GIF89a\0\0\0\0", 10);
}

void TestForm1::failedImportIsReportedAndKeepsTheText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    const QString path = m_dir->filePath(name);
    // The missing-file row has no data, so nothing is written and the path does not exist.
    if (!data.isEmpty())
        QVERIFY(writeBytes(path, data));
    auto form = makeForm();
    writeIntroduction(text(form.get()));
    const QString before = text(form.get())->document()->toHtml();
    m_dialogs.files.enqueue(path);
    form->Command2_Click();
    QCOMPARE(text(form.get())->document()->toHtml(), before);
    QCOMPARE(m_prompt.messages().size(), 1);
    QCOMPARE(m_prompt.messages().first().title, u"错误"_qs);
    QCOMPARE(m_prompt.messages().first().icon, Prompt::Icon::Critical);
    // The error names the chosen file's path in native form.
    QVERIFY2(m_prompt.messages().first().text.contains(QDir::toNativeSeparators(path)),
             qPrintable(m_prompt.messages().first().text));
}

void TestForm1::colourCommand()
{
    auto form = makeForm();
    QTextEdit* box = text(form.get());
    box->setPlainText(u"红色 蓝色 其他"_qs);
    select(box, u"红色"_qs);
    m_dialogs.colors.enqueue(QColor(255, 0, 0));
    // mnucolor_Click colours the current selection with the dialog's answer.
    form->mnucolor_Click();
    select(box, u"蓝色"_qs);
    m_dialogs.colors.enqueue(QColor(0, 0, 255));
    form->mnucolor_Click();

    // The dialog starts black, then from the colour chosen last.
    QCOMPARE(m_dialogs.colorStarts, (QList<QColor>{QColor(Qt::black), QColor(255, 0, 0)}));
    QCOMPARE(formatOf(*box->document(), u"红色"_qs).foreground().color(), QColor(255, 0, 0));
    QCOMPARE(formatOf(*box->document(), u"蓝色"_qs).foreground().color(), QColor(0, 0, 255));
    // Text outside both selections keeps no foreground brush.
    QCOMPARE(formatOf(*box->document(), u"其他"_qs).foreground().style(), Qt::NoBrush);
    QCOMPARE(formatOf(*box->document(), u"色"_qs).foreground().color(), QColor(255, 0, 0)); // the whole selection
}

void TestForm1::cancelledColourChangesNothing()
{
    auto form = makeForm();
    QTextEdit* box = text(form.get());
    box->setPlainText(u"文字"_qs);
    select(box, u"文字"_qs);
    m_dialogs.colors.enqueue(QColor(0, 128, 0));
    // Choosing a first colour gives the dialog a remembered starting colour.
    form->mnucolor_Click();
    const QString before = box->document()->toHtml();
    box->selectAll();
    form->mnucolor_Click(); // cancelled
    QCOMPARE(box->document()->toHtml(), before);
    // Even when cancelled, the dialog started from the last colour chosen.
    QCOMPARE(m_dialogs.colorStarts.last(), QColor(0, 128, 0));
}

void TestForm1::colourAppliesToWhatIsTypedNext()
{
    auto form = makeForm();
    QTextEdit* box = text(form.get());
    box->show();
    // Typing leaves the cursor after "ab" with nothing selected.
    QTest::keyClicks(box, u"ab"_qs);
    m_dialogs.colors.enqueue(QColor(255, 0, 0));
    form->mnucolor_Click(); // nothing selected
    QTest::keyClicks(box, u"cd"_qs);
    QCOMPARE(box->toPlainText(), u"abcd"_qs);
    // With no selection, the colour goes to the cursor's format, so only the text typed after it
    // is red.
    QCOMPARE(formatOf(*box->document(), u"a"_qs).foreground().style(), Qt::NoBrush);
    QCOMPARE(formatOf(*box->document(), u"c"_qs).foreground().color(), QColor(255, 0, 0));
}

void TestForm1::fontCommand()
{
    auto form = makeForm();
    QTextEdit* box = text(form.get());
    box->setPlainText(u"标题 正文"_qs);
    select(box, u"标题"_qs);
    QFont chosen(u"楷体_GB2312"_qs, 16);
    chosen.setBold(true);
    chosen.setItalic(true);
    chosen.setStrikeOut(true);
    chosen.setUnderline(true);
    m_dialogs.fonts.enqueue(chosen);
    form->mnufont_Click();

    QCOMPARE(m_dialogs.fontStarts.size(), 1);
    QCOMPARE(m_dialogs.fontStarts.first().family(), u"宋体"_qs); // starts from the selection's font
    const QFont base = box->document()->defaultFont();
    // describe lists the family, size and effects relative to the document's default font. The
    // selection takes every effect the dialog returned.
    QCOMPARE(describe(formatOf(*box->document(), u"标题"_qs), base),
             u"楷体_GB2312 16pt bold italic underline strike auto"_qs);
    // Unselected text keeps the default 宋体 at 9 points.
    QCOMPARE(describe(formatOf(*box->document(), u"正文"_qs), base), u"宋体 9pt auto"_qs);

    // Choosing a plain font takes the effects away again.
    select(box, u"标题"_qs);
    // A plain Arial 10 clears bold, italic, underline and strike-out on the selection, so the
    // effects are replaced, not merged.
    m_dialogs.fonts.enqueue(QFont(u"Arial"_qs, 10));
    form->mnufont_Click();
    QCOMPARE(m_dialogs.fontStarts.last().family(), u"楷体_GB2312"_qs);
    QCOMPARE(describe(formatOf(*box->document(), u"标题"_qs), base), u"Arial 10pt auto"_qs);
}

void TestForm1::cancelledFontChangesNothing()
{
    auto form = makeForm();
    QTextEdit* box = text(form.get());
    box->setPlainText(u"文字"_qs);
    box->selectAll();
    const QString before = box->document()->toHtml();
    form->mnufont_Click(); // cancelled
    // The dialog was shown once, and with no answer queued it was cancelled.
    QCOMPARE(m_dialogs.fontStarts.size(), 1);
    QCOMPARE(box->document()->toHtml(), before);
}

void TestForm1::savedIntroductionComesBackByImport()
{
    // A new user writes and formats the introduction, saves it, opens the editor again and imports sys.txt.
    QMdiArea area;
    QPointer<Form1> first = new Form1(m_dir->path(), m_prompt, m_dialogs);
    first->showIn(area);
    QTextEdit* box = text(first);
    // insertPlainText into the empty editor gives two paragraphs.
    box->insertPlainText(u"我们的班级\n初三（2）班共有四十二名同学。"_qs);
    select(box, u"我们的班级"_qs);
    QFont heading(u"楷体_GB2312"_qs, 18);
    heading.setBold(true);
    m_dialogs.fonts.enqueue(heading);
    first->mnufont_Click();
    select(box, u"四十二"_qs);
    m_dialogs.colors.enqueue(QColor(0, 0, 255));
    first->mnucolor_Click();
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // A cursor at position 0 with no selection merges the centring into the first paragraph only.
    QTextCursor(box->document()).mergeBlockFormat(centred);
    // Runs and paragraph formats are captured before saving, to compare with what the import gives
    // back.
    const QStringList written = runs(*box->document());
    const QStringList layout = paragraphFormats(*box->document());

    first->Command1_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    QPointer<Form1> second = new Form1(m_dir->path(), m_prompt, m_dialogs);
    second->showIn(area);
    QVERIFY(text(second)->document()->isEmpty());
    // sys.txt holds RTF under a .txt name, and importing it must still restore the runs and
    // paragraph formats.
    m_dialogs.files.enqueue(sysTxt());
    second->Command2_Click();
    QCOMPARE(runs(*text(second)->document()), written);
    QCOMPARE(paragraphFormats(*text(second)->document()), layout);
    QVERIFY(m_prompt.shown.isEmpty());
}

void TestForm1::showInBringsTheOpenEditorToTheFront()
{
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    QPointer<Form1> form = new Form1(m_dir->path(), m_prompt, m_dialogs);
    // showIn wraps the form in a sub-window of the area and returns that sub-window.
    QMdiSubWindow* sub = form->showIn(area);
    QVERIFY(sub);
    QCOMPARE(sub->widget(), form.data());
    QVERIFY(sub->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(sub->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(sub->minimumSize(), sub->maximumSize()); // a fixed border
    // The frame adds to the form's 447 x 355, so only a lower bound is checked.
    QVERIFY(sub->size().width() >= 447 && sub->size().height() >= 355);

    text(form)->setPlainText(u"还在写"_qs);
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(other);
    QCOMPARE(area.activeSubWindow(), other);

    // A second showIn returns the same sub-window and activates it instead of adding another, and
    // the unsaved text stays.
    QCOMPARE(form->showIn(area), sub);
    QCOMPARE(area.activeSubWindow(), sub);
    QCOMPARE(area.subWindowList().size(), 2);
    QCOMPARE(text(form)->toPlainText(), u"还在写"_qs);
}

void TestForm1::closeBoxDiscardsWithoutAsking()
{
    QMdiArea area;
    QPointer<Form1> form = new Form1(m_dir->path(), m_prompt, m_dialogs);
    QPointer<QMdiSubWindow> sub = form->showIn(area);
    text(form)->setPlainText(u"不保存的文字"_qs);
    // Closing the frame succeeds at once, with no question about the unsaved text.
    QVERIFY(sub->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());
    QVERIFY(sub.isNull());
    QVERIFY(m_prompt.shown.isEmpty());
    // Nothing was saved, and a fresh form opens empty.
    QVERIFY(!QFile::exists(sysTxt()));

    Form1 again(m_dir->path(), m_prompt, m_dialogs);
    QVERIFY(text(&again)->document()->isEmpty());
}

// QTEST_MAIN supplies main with a QApplication. The moc include is needed because TestForm1
// declares Q_OBJECT in this file.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
