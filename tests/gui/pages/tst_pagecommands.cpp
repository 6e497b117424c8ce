/*
 * Drives the page workflow through the shown main window: inviting classmates to fill pages,
 * filling a page with its code, and gathering filled pages back into the book. PagesFixture wraps
 * MainWindowFixture with fake save dialogs and a fake code entry, and seeds two classmates. It
 * offers invite, fill and gather in the order a person uses them, and each test builds its own
 * fixture. Every fake is fed through queues: folders, files, codes and prompt answers are enqueued
 * before the action that asks for them. Results are checked on disk by file name and hash, in the
 * dialogs by table column text, and in the book by column values.
 */
#include "FakeExchangeServices.h"
#include "MainWindowFixture.h"

#include "core/pages/Gathering.h"
#include "core/pages/PageBook.h"
#include "core/pages/PageFile.h"
#include "core/pages/PageFolderWatcher.h"
#include "gui/commands/ToolsController.h"
#include "gui/pages/GatheringDialog.h"
#include "gui/pages/InviteDialog.h"
#include "gui/pages/PageCommands.h"
#include "gui/pages/PageFillWindow.h"
#include "gui/platform/UserSettings.h"
#include "gui/text/PageMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

namespace {

// Gives one entry per row, with an empty string where a cell has no item, so list indexes always
// line up with table rows.
QStringList column(const QTableWidget* table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return out;
}

// Returns the SHA-256 of the whole file, or an empty array if it cannot be opened; used to prove a
// page was left byte-for-byte unchanged.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Only files ending in .mbpage are listed, sorted by name; any other file in the folder is
// ignored.
QStringList pageFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mbpage")}, QDir::Files, QDir::Name);
}

// Texts of every prompt shown, oldest first, so constLast() is the most recent message.
QStringList messages(const FakePrompt& prompt)
{
    QStringList out;
    for (const FakePrompt::Shown& shown : prompt.shown)
        out << shown.text;
    return out;
}

// The main window with answered folder, save and code questions, and classmates in the book.
struct PagesFixture {
    MainWindowFixture f;
    // Answers folder and file questions from queues; asked records each question so a test can
    // tell whether one was put.
    FakeSaveDialogs saveDialogs;
    // Answers each code question from its queue in turn; asked counts how often a code was asked
    // for.
    FakePasswordEntry codes;
    // The folder invitations are written into and, by default, gathered from.
    QTemporaryDir pages;
    QStringList listedCodes; // the invitation list's codes as the dialog showed them

    // The fakes must be wired in before create() so the window uses them; a failed load stops the
    // whole run through qFatal.
    PagesFixture()
    {
        f.saveDialogs = &saveDialogs;
        f.passwordEntry = &codes;
        f.insert(u"class"_qs, {{u"姓名"_qs, u"张三"_qs}, {u"学号"_qs, u"2008001"_qs}, {u"人生格言"_qs, u"天天向上"_qs},
                                  {u"生日"_qs, u"1990-03-07"_qs}});
        f.insert(u"class"_qs, {{u"姓名"_qs, u"李四"_qs}, {u"学号"_qs, u"2008002"_qs}});
        if (!f.create())
            qFatal("the main window did not load");
    }

    PageCommands& commands() { return f.w().tools().pageCommands(); }

    // 工具 → 邀请同学填写… for the classmates named and blank pages; the invitations written.
    QList<pages::Invitation> invite(const QStringList& classmates, const QStringList& blanks,
                                    const QString& listFile = QString())
    {
        // Each failed step returns an empty list, so a caller's size check catches any step that
        // went wrong.
        f.w().tools().actionInvitePages->trigger();
        InviteDialog* dialog = commands().inviteDialog();
        if (!dialog || !dialog->isVisible())
            return {};
        for (const QString& name : classmates) {
            if (!dialog->checkClassmate(name))
                return {};
        }
        // Typed with Enter, as a person adds them: Enter adds the name and writes nothing yet.
        for (const QString& name : blanks) {
            dialog->blankNameEdit->insert(name);
            QTest::keyClick(dialog->blankNameEdit, Qt::Key_Return);
        }
        // Proves that Enter only added names: one entry per blank, no save dialog asked, and no
        // page written yet.
        if (dialog->blankList->count() != blanks.size() || !saveDialogs.asked.isEmpty() ||
            !pageFiles(pages.path()).isEmpty())
            return {};
        // The folder answer is queued before chooseFolder, which takes it from the fake.
        saveDialogs.folders.enqueue(pages.path());
        dialog->chooseFolder();
        if (!dialog->inviteNow())
            return {};
        const QList<pages::Invitation> made = dialog->invitations();
        // Column 1 of the result table holds the codes as shown, later compared with the
        // invitations in order.
        listedCodes = column(dialog->resultTable, 1);
        // Counted before closing, so the close question can be detected as exactly one more.
        const int boxes = int(f.prompt.questions().size());
        if (!listFile.isEmpty()) {
            saveDialogs.files.enqueue(listFile);
            if (!dialog->saveList())
                return {};
        } else {
            // The codes are nowhere else: closing without the list asks, and No keeps the dialog.
            dialog->close();
            if (!dialog->isVisible() || f.prompt.questions().size() != boxes + 1)
                return {};
            // Yes is queued only after the first close, so the final close below finds it and goes
            // through.
            f.prompt.answers.enqueue(Prompt::Answer::Yes);
        }
        dialog->close();
        // The dialog may be gone or merely hidden after closing; either passes.
        if (commands().inviteDialog() && commands().inviteDialog()->isVisible())
            return {};
        return made;
    }

    // 工具 → 填写同学的页… on the file with the codes given, in turn.
    PageFillWindow* fill(const QString& file, const QStringList& typed)
    {
        // The file and every code are queued before the action runs; codes are taken one per
        // question, in order.
        f.dialogs.files.enqueue(file);
        for (const QString& code : typed)
            codes.answers.enqueue(code);
        f.w().tools().actionFillPage->trigger();
        return commands().fillWindow();
    }

    GatheringDialog* gather()
    {
        // Queued in case the gathering asks for a folder; when it does not ask, the entry simply
        // stays in the queue.
        saveDialogs.folders.enqueue(pages.path());
        f.w().tools().actionGatherPages->trigger();
        return commands().gatheringDialog();
    }
};

// Returns a pointer into the list, valid only while that list lives; the first match wins, null
// when no name matches.
const pages::Invitation* invitationOf(const QList<pages::Invitation>& list, const QString& name)
{
    for (const pages::Invitation& i : list) {
        if (i.name == name)
            return &i;
    }
    return nullptr;
}

} // namespace

class TestPageCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void inviteFillAndGatherThroughTheWindow();
    void aWrongCodeIsSaidAndAskedAgain_data();
    void aWrongCodeIsSaidAndAskedAgain();
    void aRefusedPageIsListedWithItsReasonAndCannotBeTaken();
    void anEditKeptOpenStopsTheGathering();
    void theMainWindowSaysHowManyPagesWait();
    void aPageOpensWithoutABook();

private:
    // Lives as long as the test object, so settings written by every test stay inside this one
    // temporary folder.
    QTemporaryDir m_config;
};

void TestPageCommands::initTestCase()
{
    // The gathering folder is remembered in the user's settings: these go to a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void TestPageCommands::inviteFillAndGatherThroughTheWindow()
{
    PagesFixture p;
    QTemporaryDir lists;
    const QString listFile = QDir(lists.path()).filePath(u"名单.html"_qs);
    const QList<pages::Invitation> made = p.invite({u"张三"_qs, u"李四"_qs}, {u"王五"_qs}, listFile);
    // Two classmates plus one blank page make three invitations.
    QCOMPARE(made.size(), 3);
    QCOMPARE(pageFiles(p.pages.path()), (QStringList{u"张三.mbpage"_qs, u"李四.mbpage"_qs, u"王五.mbpage"_qs}));
    QStringList codes;
    for (const pages::Invitation& i : made) {
        // Each code is already in normal form, so normalising leaves it unchanged.
        QVERIFY2(pages::normaliseCode(i.code) == i.code, qPrintable(i.code));
        codes << i.code;
    }
    QCOMPARE(p.listedCodes, codes);
    codes.removeDuplicates();
    // No duplicates were removed, so every invitation got its own code.
    QCOMPARE(codes.size(), 3);
    // The list saved to print names everyone with their code.
    QFile list(listFile);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(list.readAll());
    for (const pages::Invitation& i : made) {
        // The exact cell markup is matched, pairing each name with its own code in one row.
        QVERIFY2(html.contains(u"<td>%1</td><td class=\"code\">%2</td>"_qs.arg(i.name, i.code)), qPrintable(html));
    }

    // A name not in the book cannot be checked.
    {
        p.f.w().tools().actionInvitePages->trigger();
        InviteDialog* dialog = p.commands().inviteDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->checkClassmate(u"张三"_qs));
        QVERIFY(!dialog->checkClassmate(u"没有这个人"_qs));
        dialog->close();
    }

    const pages::Invitation* zhang = invitationOf(made, u"张三"_qs);
    QVERIFY(zhang);
    // The code is typed in lower case and still opens the page, so case does not matter when it is
    // entered.
    PageFillWindow* window = p.fill(zhang->file, {zhang->code.toLower()});
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->nameEdit->text(), u"张三"_qs);
    // The name comes from the book and cannot be changed on the page.
    QVERIFY(window->nameEdit->isReadOnly());
    QCOMPARE(window->value(u"学号"_qs), u"2008001"_qs);
    QCOMPARE(window->value(u"人生格言"_qs), u"天天向上"_qs);
    // A date shows as the views show it, and is typed the same way.
    QCOMPARE(window->value(u"生日"_qs), u"1990-3-7"_qs);
    window->setValue(u"生日"_qs, u"1990-3-8"_qs);
    window->setValue(u"人生格言"_qs, u"好好学习"_qs);
    // QQ had no value in the book for 张三, so this adds a new field.
    window->setValue(u"QQ"_qs, u"123456"_qs);
    // This field is a multi-line box, set directly through the widget rather than through
    // setValue.
    qobject_cast<QPlainTextEdit*>(window->field(u"同学赠言"_qs))->setPlainText(u"毕业快乐"_qs);
    QVERIFY(window->save());
    window->close();

    // The classmate view is open on 张三 while the page is gathered.
    p.f.w().mnustudent->trigger();
    QCOMPARE(p.f.currentName(RecordKind::Classmate), u"张三"_qs);

    GatheringDialog* gathering = p.gather();
    QVERIFY(gathering);
    // The folder is remembered for the next gathering.
    QCOMPARE(pageGatherFolder(), p.pages.path());
    QCOMPARE(column(gathering->pageTable, 2), (QStringList{u"张三"_qs, u"李四"_qs, u"王五"_qs}));
    // Rows read changed, unchanged and new, the blank page 王五 being new.
    QCOMPARE(column(gathering->pageTable, 3), (QStringList{u"已修改"_qs, u"未修改"_qs, u"新"_qs}));
    const int row = gathering->rowOf(zhang->file);
    gathering->selectPage(row);
    // Both lists are sorted because only the set of changed fields is checked, not its order.
    QStringList changed = column(gathering->changeTable, 1);
    changed.sort();
    QStringList expected{u"QQ"_qs, u"人生格言"_qs, u"同学赠言"_qs, u"生日"_qs};
    expected.sort();
    QCOMPARE(changed, expected);
    const int motto = int(column(gathering->changeTable, 1).indexOf(u"人生格言"_qs));
    // Only column 4 carries the typed value; columns 2 and 3 both still show the value from before
    // the edit.
    QCOMPARE(gathering->changeTable->item(motto, 2)->text(), u"天天向上"_qs);
    QCOMPARE(gathering->changeTable->item(motto, 3)->text(), u"天天向上"_qs);
    QCOMPARE(gathering->changeTable->item(motto, 4)->text(), u"好好学习"_qs);
    const int birthday = int(column(gathering->changeTable, 1).indexOf(u"生日"_qs));
    // Dates in the change table use the same short form the views show.
    QCOMPARE(gathering->changeTable->item(birthday, 3)->text(), u"1990-3-7"_qs);
    QCOMPARE(gathering->changeTable->item(birthday, 4)->text(), u"1990-3-8"_qs);

    // Nothing chosen: nothing written.
    QVERIFY(!gathering->gatherNow());
    QCOMPARE(messages(p.f.prompt).constLast(), text::nothingChosen());
    // Choosing the whole page takes all four of its changes at once.
    QVERIFY(gathering->takeWholePage(row));
    QVERIFY(gathering->gatherNow());
    // Four items, one for each changed field.
    QVERIFY2(messages(p.f.prompt).constLast().contains(u"收取了 1 页，共 4 项内容"_qs),
             qPrintable(messages(p.f.prompt).constLast()));

    RecordView* view = p.f.w().view(RecordKind::Classmate);
    QVERIFY(view);
    // The view stays on 张三 and shows the gathered values at once.
    QCOMPARE(p.f.currentName(RecordKind::Classmate), u"张三"_qs);
    QCOMPARE(view->findChild<QLineEdit*>(u"Text14"_qs)->text(), u"好好学习"_qs);
    QCOMPARE(view->findChild<QLineEdit*>(u"Text4"_qs)->text(), u"123456"_qs);
    // Only 张三's row changed; 李四's motto stays null.
    QCOMPARE(p.f.column(u"class"_qs, u"人生格言"_qs), (QVariantList{u"好好学习"_qs, QVariant()}));
    // The book keeps the date in ISO form even though the page was typed in short form.
    QCOMPARE(p.f.column(u"class"_qs, u"生日"_qs), (QVariantList{u"1990-03-08"_qs, QVariant()}));
}

void TestPageCommands::aWrongCodeIsSaidAndAskedAgain_data()
{
    QTest::addColumn<QString>("wrong");
    QTest::addColumn<bool>("thenRight");
    QTest::addColumn<QString>("said"); // part of the message shown after the wrong code
    QTest::newRow("another code, then cancel") << u"ABCDEFGH"_qs << false << u"页码不对"_qs;
    // A code of the wrong length gets a different message from a well-formed code that does not
    // match.
    QTest::newRow("not a code, then cancel") << u"12"_qs << false << u"8 个字母或数字"_qs;
    QTest::newRow("another code, then the right one") << u"ABCDEFGH"_qs << true << u"页码不对"_qs;
}

void TestPageCommands::aWrongCodeIsSaidAndAskedAgain()
{
    QFETCH(QString, wrong);
    QFETCH(bool, thenRight);
    QFETCH(QString, said);
    PagesFixture p;
    const QList<pages::Invitation> made = p.invite({u"李四"_qs}, {});
    QCOMPARE(made.size(), 1);
    // A code from the same alphabet that is not this page's.
    QVERIFY(made.first().code != wrong);
    // Taken before any attempt, to prove that wrong codes leave the page file untouched.
    const QByteArray before = fileHash(made.first().file);

    QStringList typed{wrong};
    if (thenRight)
        typed << made.first().code;
    PageFillWindow* window = p.fill(made.first().file, typed);
    // Asked twice in every row: the wrong code, then either the right one or a question with
    // nothing left queued.
    QCOMPARE(p.codes.asked.size(), 2);
    QCOMPARE(window != nullptr, thenRight);
    const QStringList shown = messages(p.f.prompt);
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.constLast().contains(said), qPrintable(shown.constLast()));
    // Even a successful open leaves the file as it was, since nothing is saved.
    QCOMPARE(fileHash(made.first().file), before);
    if (window)
        QCOMPARE(window->nameEdit->text(), u"李四"_qs);
}

void TestPageCommands::aRefusedPageIsListedWithItsReasonAndCannotBeTaken()
{
    PagesFixture p;
    QCOMPARE(p.invite({u"张三"_qs}, {}).size(), 1);
    const QString fake = QDir(p.pages.path()).filePath(u"假的.mbpage"_qs);
    {
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Arbitrary bytes under the page extension, so the file is listed but cannot be read as a
        // page.
        file.write("not a page at all");
    }
    GatheringDialog* gathering = p.gather();
    QVERIFY(gathering);
    const int row = gathering->rowOf(fake);
    QVERIFY(row >= 0);
    QCOMPARE(gathering->pageTable->item(row, 3)->text(), u"拒收"_qs);
    const pages::PlannedPage& page = gathering->plan().pages[row];
    QCOMPARE(page.state, pages::PageState::Refused);
    // The note in column 4 is the one pageNote gives for this page, and it names the file.
    QCOMPARE(gathering->pageTable->item(row, 4)->text(), text::pageNote(page));
    QVERIFY(gathering->pageTable->item(row, 4)->text().contains(u"假的.mbpage"_qs));
    QVERIFY(!(gathering->pageTable->item(row, 0)->flags() & Qt::ItemIsUserCheckable));
    // A refused row has no checkbox, cannot be chosen, and leaves nothing to gather.
    QVERIFY(!gathering->takeWholePage(row));
    QVERIFY(gathering->choices().isEmpty());
    QVERIFY(!gathering->gatherNow());
}

void TestPageCommands::anEditKeptOpenStopsTheGathering()
{
    PagesFixture p;
    const QList<pages::Invitation> made = p.invite({u"张三"_qs}, {});
    QCOMPARE(made.size(), 1);
    PageFillWindow* window = p.fill(made.first().file, {made.first().code});
    QVERIFY(window);
    // A date shows as the views show it, and is typed the same way.
    QCOMPARE(window->value(u"生日"_qs), u"1990-3-7"_qs);
    window->setValue(u"生日"_qs, u"1990-3-8"_qs);
    window->setValue(u"人生格言"_qs, u"好好学习"_qs);
    QVERIFY(window->save());
    window->close();

    // 张三 is being edited in the classmate view when the page is taken; the user keeps the edit (Cancel).
    p.f.w().mnustudent->trigger();
    // Entering edit mode on 张三 puts the menus in the editing state before the gathering starts.
    p.f.w().mnurepair->trigger();
    QCOMPARE(p.f.menuState(), kEditing);
    GatheringDialog* gathering = p.gather();
    QVERIFY(gathering);
    QVERIFY(gathering->takeWholePage(gathering->rowOf(made.first().file)));
    const qsizetype asked = p.f.prompt.questions().size();
    // Gathering asks about the open edit; with no answer queued the edit is kept, the run stops,
    // and the book is untouched.
    QVERIFY(!gathering->gatherNow());
    QCOMPARE(p.f.prompt.questions().size(), asked + 1);
    QCOMPARE(p.f.menuState(), kEditing);
    QCOMPARE(p.f.column(u"class"_qs, u"人生格言"_qs), (QVariantList{u"天天向上"_qs, QVariant()}));

    // Cancelling the edit lets the page in.
    p.f.prompt.answers.enqueue(Prompt::Answer::No);
    QVERIFY(gathering->gatherNow());
    // Once the edit is dropped, the window is back to browsing and the page's value reaches the
    // book.
    QCOMPARE(p.f.menuState(), kBrowsing);
    QCOMPARE(p.f.column(u"class"_qs, u"人生格言"_qs), (QVariantList{u"好好学习"_qs, QVariant()}));
}

void TestPageCommands::theMainWindowSaysHowManyPagesWait()
{
    // The folder a sync engine fills, remembered from an earlier gathering.
    QTemporaryDir synced;
    // Set before the fixture is built, so the watcher starts on this folder.
    setPageGatherFolder(synced.path());
    PagesFixture p;
    PageFolderWatcher* watcher = p.commands().folderWatcher();
    QVERIFY(watcher);
    QCOMPARE(watcher->folder(), synced.path());
    // A 50 ms settle delay keeps the QTRY waits below short.
    watcher->setSettleDelay(50);
    auto* notice = qobject_cast<QToolButton*>(p.f.w().menuBar()->cornerWidget(Qt::TopRightCorner));
    QVERIFY(notice);
    QVERIFY(notice->isHidden());

    // Pages as they were written, copied into the folder, wait for nothing.
    const QList<pages::Invitation> made = p.invite({u"张三"_qs, u"李四"_qs}, {});
    QCOMPARE(made.size(), 2);
    // The spy is attached before copying so no report is missed.
    QSignalSpy reports(watcher, &PageFolderWatcher::pagesChanged);
    QStringList copies;
    for (const pages::Invitation& i : made) {
        copies << QDir(synced.path()).filePath(QFileInfo(i.file).fileName());
        QVERIFY(QFile::copy(i.file, copies.constLast()));
    }
    QTRY_VERIFY(!reports.isEmpty());
    // Both copies are seen, but neither waits, because neither differs from what was written.
    QCOMPARE(reports.constLast().at(0).toInt(), 2);
    QCOMPARE(p.commands().waitingCount(), 0);
    QVERIFY(notice->isHidden());

    // A classmate's filled page arrives: the window says so.
    const pages::Invitation* zhang = invitationOf(made, u"张三"_qs);
    QTemporaryDir scratch;
    // The page is opened and saved straight through the core with its code, as a filled copy would
    // arrive from elsewhere.
    Result<pages::PageContent> page = pages::openPage(copies.first(), zhang->code, scratch.path());
    QVERIFY(page);
    page->values.insert(u"QQ"_qs, u"10001"_qs);
    QVERIFY(pages::savePage(copies.first(), zhang->code, page.value()));
    // The watcher reports only after its settle delay, hence the polling wait.
    QTRY_VERIFY(!notice->isHidden());
    QCOMPARE(p.commands().waitingCount(), 1);
    QCOMPARE(notice->text(), u"1 页同学的页等待收集"_qs);
    QCOMPARE(notice->accessibleName(), notice->text());

    // The notice gathers from that folder without asking for one; once taken, nothing waits.
    const qsizetype asked = p.saveDialogs.asked.size();
    notice->click();
    GatheringDialog* gathering = p.commands().gatheringDialog();
    QVERIFY(gathering);
    QCOMPARE(p.saveDialogs.asked.size(), asked);
    QCOMPARE(gathering->plan().folder, synced.path());
    QVERIFY(gathering->takeWholePage(gathering->rowOf(copies.first())));
    QVERIFY(gathering->gatherNow());
    QVERIFY(notice->isHidden());
    QCOMPARE(p.commands().waitingCount(), 0);
    QCOMPARE(p.f.column(u"class"_qs, u"QQ"_qs), (QVariantList{u"10001"_qs, QVariant()}));
    gathering->close();
    // Clears the remembered folder so later fixtures do not watch this test's deleted folder.
    setPageGatherFolder({});
}

void TestPageCommands::aPageOpensWithoutABook()
{
    // The program started with a page file opens it through openPageToFill, with no book anywhere.
    QString file;
    QString code;
    {
        // The fixture is scoped so its window and book are gone before the page is opened on its
        // own.
        PagesFixture p;
        const QList<pages::Invitation> made = p.invite({u"张三"_qs}, {});
        QCOMPARE(made.size(), 1);
        QTemporaryDir elsewhere;
        file = QDir(elsewhere.path()).filePath(u"张三.mbpage"_qs);
        QVERIFY(QFile::copy(made.first().file, file));
        code = made.first().code;
        // Keeps the copied page after this temporary folder object is destroyed; the folder is
        // removed by hand at the end.
        elsewhere.setAutoRemove(false);
    }
    const QString folder = QFileInfo(file).absolutePath();
    FakePrompt prompt;
    FakeFileDialogs dialogs;
    FakePasswordEntry entry;
    entry.answers.enqueue(code);
    // The window is owned here, and the standalone fakes stand in for the main window's prompts
    // and dialogs.
    std::unique_ptr<PageFillWindow> window(openPageToFill(file, entry, prompt, dialogs));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->value(u"学号"_qs), u"2008001"_qs);
    window->setValue(u"手机"_qs, u"13800000000"_qs);
    QVERIFY(window->save());
    // Saving wrote only the page itself and left no other file beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{u"张三.mbpage"_qs});
    // The window is destroyed before the page is read back from disk.
    window.reset();
    // Read back with the code: the value was written into the page.
    QTemporaryDir scratch;
    Result<pages::PageContent> read = pages::openPage(file, code, scratch.path());
    QVERIFY2(read.isOk(), qPrintable(read.toString()));
    QCOMPARE(read->values.value(u"手机"_qs), u"13800000000"_qs);
    QDir(folder).removeRecursively();
}

QTEST_MAIN(TestPageCommands)
#include "tst_pagecommands.moc"
