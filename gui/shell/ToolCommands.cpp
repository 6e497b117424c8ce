// The commands of the menu "工具(&T)": our own tools beside the editor's specified menus.
#include "gui/shell/MDIForm1.h"

#include "core/common/UiText.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/views/ChildWindow.h"
#include "gui/views/RecordView.h"

#include "core/book/BookWriter.h"
#include "core/book/DatabaseBookSource.h"
#include "core/intro/DocumentFile.h"
#include "gui/book/QtBookOutput.h"
#include "gui/exchange/ExchangeCommands.h"
#include "gui/exchange/RosterImportDialog.h"
#include "gui/exchange/QtExchangeServices.h"
#include "gui/text/Messages.h"

#include <QAction>
#include <QDir>
#include <QTextDocument>
#include <QMenu>
#include <QProgressDialog>

namespace mb {

// Fills the tools menu in groups split by separators: the directory, then the book's PDF export
// and printing, then the exchange commands, then the sample book. Each action's object name is the
// name of its member.
void MDIForm1::buildToolsMenu(QMenu* tools)
{
    actionDirectory = tools->addAction(QStringLiteral("通讯录"));
    actionDirectory->setObjectName(QStringLiteral("actionDirectory"));
    connect(actionDirectory, &QAction::triggered, this, &MDIForm1::openDirectory);
    tools->addSeparator();
    actionExportBook = tools->addAction(QStringLiteral("导出纪念册 (PDF)…"));
    actionExportBook->setObjectName(QStringLiteral("actionExportBook"));
    connect(actionExportBook, &QAction::triggered, this, &MDIForm1::exportBook);
    actionPrintBook = tools->addAction(QStringLiteral("打印纪念册…"));
    actionPrintBook->setObjectName(QStringLiteral("actionPrintBook"));
    connect(actionPrintBook, &QAction::triggered, this, &MDIForm1::printBook);
    tools->addSeparator();
    buildExchangeCommands(tools);
    tools->addSeparator();
    actionOpenSample = tools->addAction(QStringLiteral("打开示例纪念册"));
    actionOpenSample->setObjectName(QStringLiteral("actionOpenSample"));
    connect(actionOpenSample, &QAction::triggered, this, &MDIForm1::openSampleBook);
}

void MDIForm1::buildExchangeCommands(QMenu* tools)
{
    if (!m_services.saveDialogs) {
        m_ownSaveDialogs = std::make_unique<QtSaveDialogs>(this);
        m_services.saveDialogs = m_ownSaveDialogs.get();
    }
    if (!m_services.passwordEntry) {
        m_ownPasswordEntry = std::make_unique<QtPasswordEntry>(this);
        m_services.passwordEntry = m_ownPasswordEntry.get();
    }
    // The commands get references to the services and two callbacks. One asks this window to let
    // go of the book (releaseBook, which can refuse) and the other to read it again (rereadBook).
    m_exchange = new ExchangeCommands(
        this, *m_session, {m_services.prompt, m_services.dialogs, *m_services.saveDialogs, *m_services.passwordEntry},
        {[this] { return releaseBook(); }, [this] { rereadBook(); }});
    // With this window as parent, Qt deletes the commands together with the window.
    m_exchange->setParent(this);
    // Adds one action, stores it in the given member, names it, and connects it to the given slot
    // of m_exchange.
    auto add = [&](QAction*& member, const char* name, const QString& text, void (ExchangeCommands::*slot)()) {
        member = tools->addAction(text);
        member->setObjectName(QString::fromLatin1(name));
        connect(member, &QAction::triggered, m_exchange, slot);
    };
    add(actionImportRoster, "actionImportRoster", QStringLiteral("导入名单…"), &ExchangeCommands::importRoster);
    add(actionExportContacts, "actionExportContacts", QStringLiteral("导出通讯录…"), &ExchangeCommands::exportContacts);
    tools->addSeparator();
    add(actionBackup, "actionBackup", QStringLiteral("备份…"), &ExchangeCommands::backup);
    add(actionRestore, "actionRestore", QStringLiteral("恢复…"), &ExchangeCommands::restore);
    add(actionChangePassword, "actionChangePassword", QStringLiteral("设置密码…"), &ExchangeCommands::changePassword);
    add(actionCheckBook, "actionCheckBook", QStringLiteral("检查数据…"), &ExchangeCommands::checkBook);
}

// Every pending edit is settled before any window closes. If the user refuses to settle an edit in
// the second view, false comes back with every view, and the book, still open.
bool MDIForm1::releaseBook()
{
    for (const QPointer<RecordView>& v : std::as_const(m_views)) {
        if (v && !settlePendingEdit(v))
            return false;
    }
    // The views' record sets and workers, and the directory, hold the book: close them, as a restart would.
    for (const QPointer<RecordView>& v : std::as_const(m_views)) {
        if (v)
            closeWindowOf(v);
    }
    closeAllConnections();
    if (m_directory)
        closeWindowOf(m_directory);
    return true;
}

// A view's failure to reread is ignored here. refreshDirectory reports its own failure.
void MDIForm1::rereadBook()
{
    for (const QPointer<RecordView>& v : std::as_const(m_views)) {
        if (v)
            (void)v->showAllRecords();
    }
    refreshDirectory();
}

DirectoryWindow* MDIForm1::directoryWindow() const
{
    return m_directory.data();
}

// The directory is built once and then reused. A failed load deletes it and leaves m_directory
// empty, so the next call tries again.
void MDIForm1::openDirectory()
{
    if (m_directory) {
        showChild(m_directory);
        return;
    }
    auto* directory = new DirectoryWindow(*m_session);
    // An older book gets its search keys on the first open; in a large one that takes a while.
    QProgressDialog progress(QStringLiteral("正在整理通讯录的拼音索引…"), QStringLiteral("取消"), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("通讯录"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const Status loaded = directory->reload([&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        // The return value tells reload whether to go on; it is false once 取消 has been pressed.
        return !progress.wasCanceled();
    });
    // The dialog is hidden before any error message box, so the two do not overlap.
    progress.reset();
    if (!loaded) {
        delete directory;
        m_services.prompt.message(QStringLiteral("无法打开通讯录：%1").arg(text::describe(loaded)), ui::kTitleError,
                                  Prompt::Icon::Warning);
        return;
    }
    m_directory = directory;
    connect(directory, &DirectoryWindow::personChosen, this, &MDIForm1::showPerson);
    showChild(directory);
}

void MDIForm1::refreshDirectory()
{
    if (m_directory) {
        if (Status s = m_directory->reload(); !s)
            m_services.prompt.message(QStringLiteral("通讯录没有更新：%1").arg(text::describe(s)), ui::kTitleError,
                                      Prompt::Icon::Warning);
    }
}

void MDIForm1::showPerson(PersonKind kind, qint64 rowId)
{
    // Teacher opens the teachers' view; any other kind opens the classmates' view.
    const RecordKind recordKind = kind == PersonKind::Teacher ? RecordKind::Teacher : RecordKind::Classmate;
    RecordView* v = view(recordKind);
    if (!v) {
        openView(recordKind);
        v = view(recordKind);
        if (!v)
            return; // the failure was reported
    } else {
        showChild(v);
        m_state.recordKind = recordKind;
    }
    // A move saves a pending edit first, as every move does; a refused save says why and stays.
    const RecordView::Found found = v->moveToRecord(rowId, m_services.prompt);
    // Any result other than NotInSet ends here. That covers a person who was found, and also a
    // refused save, which has already been reported.
    if (found != RecordView::Found::NotInSet)
        return;
    // The view shows a search's results without this person: read every record again, which drops a pending
    // edit, so that edit is settled with the user first.
    if (!settlePendingEdit(v))
        return;
    if (Status s = v->showAllRecords(); !s) {
        m_services.prompt.message(QStringLiteral("无法重新读取全部记录：%1").arg(text::describe(s)), ui::kTitleError,
                                  Prompt::Icon::Warning);
        return;
    }
    // A miss after every record has been reread means the row was deleted after the directory read
    // it.
    if (v->moveToRecord(rowId, m_services.prompt) == RecordView::Found::NotInSet)
        m_services.prompt.message(QStringLiteral("这条记录已经不在了"), ui::kTitleNotice, Prompt::Icon::Information);
}

// ---------------------------------------------------------------- the printed book

BookOutput& MDIForm1::bookOutput()
{
    // An injected output is used when present; otherwise a Qt one is made the first time it is
    // needed and kept.
    if (m_services.book)
        return *m_services.book;
    if (!m_ownBookOutput)
        m_ownBookOutput = std::make_unique<QtBookOutput>(this);
    return *m_ownBookOutput;
}

// Proposes a title taken from the introduction document. If that file is missing or unreadable,
// the document stays empty and the usual title is proposed.
std::optional<BookOptions> MDIForm1::askBookOptions(bool forPrinting)
{
    BookOptions proposed;
    QTextDocument introduction;
    // No introduction yet only means the usual title.
    (void)loadDocumentFile(m_paths.introduction(), &introduction);
    proposed.title = defaultBookTitle(introduction);
    return bookOutput().askOptions(proposed, forPrinting);
}

namespace {

// A progress dialog whose 取消 stops the work; it shows itself only when the work takes a while.
class BookProgressDialog {
public:
    // A busy bar until the first callback sets the range; the dialog shows only if laying out the
    // book takes longer than 300 ms.
    explicit BookProgressDialog(QWidget* parent)
        : m_dialog(QStringLiteral("正在排版纪念册…"), QStringLiteral("取消"), 0, 0, parent)
    {
        m_dialog.setWindowTitle(QStringLiteral("纪念册"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(300);
    }
    BookProgress callback()
    {
        return [this](int done, int total) {
            m_dialog.setMaximum(total);
            // done is clamped to total, so the value never goes past the maximum that was just
            // set.
            m_dialog.setValue(qMin(done, total));
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

void MDIForm1::exportBook()
{
    const std::optional<BookOptions> options = askBookOptions(false);
    if (!options)
        return;
    // The proposed file goes in the home folder: an empty title gives 毕业纪念册.pdf, and a title
    // "三年二班" gives 三年二班.pdf.
    const QString proposed = QDir(QDir::homePath()).filePath(options->title.isEmpty() ? QStringLiteral("毕业纪念册.pdf")
                                                                                      : options->title + u".pdf"_qs);
    const std::optional<QString> path =
        m_services.dialogs.saveFile(QStringLiteral("导出纪念册"), QStringLiteral("PDF 文件 (*.pdf)"), proposed);
    if (!path)
        return;
    // The book is opened only once a file has been chosen, so cancelling either dialog never
    // touches it.
    Result<std::unique_ptr<DatabaseBookSource>> source = DatabaseBookSource::open(*m_session);
    if (!source) {
        m_services.prompt.message(QStringLiteral("无法读取同学录：%1").arg(text::describe(source)), ui::kTitleError,
                                  Prompt::Icon::Warning);
        return;
    }
    BookProgressDialog progress(this);
    const BookOutcome made = exportBookPdf(**source, *path, *options, progress.callback());
    if (made.cancelled)
        return; // the user stopped it: nothing was written, nothing to say
    if (!made.isOk()) {
        m_services.prompt.message(QStringLiteral("纪念册没有导出：%1").arg(text::describe(made.status)), ui::kTitleError,
                                  Prompt::Icon::Warning);
        return;
    }
    // Reports the page count and the path in the platform's own separators.
    m_services.prompt.message(QStringLiteral("纪念册已导出（%1 页）：\n%2").arg(made.pages).arg(QDir::toNativeSeparators(*path)),
                              ui::kTitleNotice, Prompt::Icon::Information);
}

void MDIForm1::printBook()
{
    const std::optional<BookOptions> options = askBookOptions(true);
    if (!options)
        return;
    Result<std::unique_ptr<DatabaseBookSource>> source = DatabaseBookSource::open(*m_session);
    if (!source) {
        m_services.prompt.message(QStringLiteral("无法读取同学录：%1").arg(text::describe(source)), ui::kTitleError,
                                  Prompt::Icon::Warning);
        return;
    }
    Status failure;
    (void)bookOutput().printWithPreview([&](QPagedPaintDevice& device) {
        BookProgressDialog progress(this);
        const BookOutcome made = mb::printBook(**source, device, *options, progress.callback());
        if (!made.isOk() && !made.cancelled)
            failure = made.status;
    });
    if (!failure)
        m_services.prompt.message(QStringLiteral("纪念册没有打印：%1").arg(text::describe(failure)), ui::kTitleError,
                                  Prompt::Icon::Warning);
}

} // namespace mb
