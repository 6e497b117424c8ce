// The commands of the menu "工具(&T)", the program's own tools beside the editor's menus; and the system
// initialisation and the manual.
#include "gui/commands/ToolsController.h"
#include "gui/text/Messages.h"

#include "core/book/BookWriter.h"
#include "core/book/DatabaseBookSource.h"
#include "core/common/UiText.h"
#include "core/intro/DocumentFile.h"
#include "core/shell/SampleBook.h"
#include "gui/shell/Initialise.h"
#include "core/storage/BookSession.h"
#include "core/storage/Installation.h"
#include "gui/book/QtBookOutput.h"
#include "gui/commands/EditController.h"
#include "gui/commands/ViewsController.h"
#include "gui/exchange/ExchangeCommands.h"
#include "gui/exchange/QtExchangeServices.h"
#include "gui/exchange/RosterImportDialog.h"
#include "gui/pages/PageCommands.h"
#include "gui/pages/PageFillWindow.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/text/EditMessages.h"
#include "gui/views/ChildWindow.h"
#include "gui/views/RecordView.h"
#include "gui/web/WebCommands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>

namespace mb {

// Builds every action of the tools menu and the exchange, pages and web command objects. Any
// service the window did not supply is made here and owned by the controller, so later code uses
// m_services.saveDialogs and m_services.passwordEntry without a null check.
ToolsController::ToolsController(const CommandContext& context, const MDIForm1::Services& services,
                                 ViewsController& views, EditController& edit, MDIForm1* window)
    : QObject(window), m_context(context), m_services(services), m_views(views), m_edit(edit), m_window(window)
{
    mnuremove = makeCommand(this, "mnuremove", QStringLiteral("初始化"), &ToolsController::initialiseSystem);
    mnujiao = makeCommand(this, "mnujiao", QStringLiteral("用户手册"), &ToolsController::openManual);
    actionDirectory = makeCommand(this, "actionDirectory", QStringLiteral("通讯录"), &ToolsController::openDirectory);
    actionExportBook =
        makeCommand(this, "actionExportBook", QStringLiteral("导出纪念册 (PDF)…"), &ToolsController::exportBook);
    actionPrintBook = makeCommand(this, "actionPrintBook", QStringLiteral("打印纪念册…"), &ToolsController::printBook);
    actionOpenSample =
        makeCommand(this, "actionOpenSample", QStringLiteral("打开示例纪念册"), &ToolsController::openSampleBook);

    // A save-dialog service from the caller wins. Otherwise a Qt one is made, owned here, and
    // written back into m_services, so the exchange, pages and web commands all share it.
    if (!m_services.saveDialogs) {
        m_ownSaveDialogs = std::make_unique<QtSaveDialogs>(window);
        m_services.saveDialogs = m_ownSaveDialogs.get();
    }
    // A page's code is shown as typed, from a printed list; a password box given to the window answers it too.
    PasswordEntry* codeEntry = m_services.passwordEntry;
    // codeEntry is read before the password entry is filled in below. With no password box given,
    // the pages get a QtCodeEntry while the exchange gets a QtPasswordEntry. With one given, both
    // use it.
    if (!codeEntry) {
        m_ownCodeEntry = std::make_unique<QtCodeEntry>(window);
        codeEntry = m_ownCodeEntry.get();
    }
    if (!m_services.passwordEntry) {
        m_ownPasswordEntry = std::make_unique<QtPasswordEntry>(window);
        m_services.passwordEntry = m_ownPasswordEntry.get();
    }
    // The exchange commands get two callbacks: releaseBook, which answers false when the user
    // keeps an edit, and rereadBook for afterwards.
    m_exchange =
        new ExchangeCommands(window, m_context.session,
                             {m_context.prompt, m_context.dialogs, *m_services.saveDialogs, *m_services.passwordEntry},
                             {[this] { return releaseBook(); }, [this] { rereadBook(); }});
    // Reparented to the controller, so the command object is deleted together with it.
    m_exchange->setParent(this);
    // Each exchange action is owned by the controller, carries the given objectName, and forwards
    // its trigger to one slot of m_exchange.
    auto exchange = [this](const char* name, const QString& text, void (ExchangeCommands::*slot)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, m_exchange, slot);
        return action;
    };
    actionImportRoster = exchange("actionImportRoster", QStringLiteral("导入名单…"), &ExchangeCommands::importRoster);
    actionExportContacts =
        exchange("actionExportContacts", QStringLiteral("导出通讯录…"), &ExchangeCommands::exportContacts);
    actionBackup = exchange("actionBackup", QStringLiteral("备份…"), &ExchangeCommands::backup);
    actionRestore = exchange("actionRestore", QStringLiteral("恢复…"), &ExchangeCommands::restore);
    actionChangePassword =
        exchange("actionChangePassword", QStringLiteral("设置密码…"), &ExchangeCommands::changePassword);
    actionCheckBook = exchange("actionCheckBook", QStringLiteral("检查数据…"), &ExchangeCommands::checkBook);

    // The pages get the code entry chosen above and two callbacks. The first settles the pending
    // edit of each open view in turn and answers false at the first one the user keeps; unlike
    // releaseBook, it closes no view. The second is rereadBook.
    m_pages = new PageCommands(window, m_context.session,
                               {m_context.prompt, m_context.dialogs, *m_services.saveDialogs, *codeEntry},
                               {[this] {
                                    for (RecordView* v : m_views.openViews()) {
                                        if (!m_edit.settlePendingEdit(v))
                                            return false;
                                    }
                                    return true;
                                },
                                [this] { rereadBook(); }});
    m_pages->setParent(this);
    auto pages = [this](const char* name, const QString& text, void (PageCommands::*slot)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, m_pages, slot);
        return action;
    };
    // The web export gets only the prompt, the save dialogs and the shell: no file dialogs and no
    // password entry.
    m_web = new WebCommands(window, m_context.session, m_context.paths,
                            {m_context.prompt, *m_services.saveDialogs, m_services.shell});
    m_web->setParent(this);
    actionExportWebBook = new QAction(QStringLiteral("导出网页纪念册…"), this);
    actionExportWebBook->setObjectName(QStringLiteral("actionExportWebBook"));
    connect(actionExportWebBook, &QAction::triggered, m_web, &WebCommands::exportWebBook);

    actionInvitePages = pages("actionInvitePages", QStringLiteral("邀请同学填写…"), &PageCommands::invite);
    actionFillPage = pages("actionFillPage", QStringLiteral("填写同学的页…"), &PageCommands::fillPage);
    actionGatherPages = pages("actionGatherPages", QStringLiteral("收集同学的页…"), &PageCommands::gather);
}

// The separators split the menu into groups: directory; PDF, printed and web book; roster and
// contacts; classmates' pages; backup, restore, password and check; sample book.
void ToolsController::fillToolsMenu(QMenu* tools) const
{
    tools->addAction(actionDirectory);
    tools->addSeparator();
    tools->addAction(actionExportBook);
    tools->addAction(actionPrintBook);
    tools->addAction(actionExportWebBook);
    tools->addSeparator();
    tools->addAction(actionImportRoster);
    tools->addAction(actionExportContacts);
    tools->addSeparator();
    for (QAction* a : {actionInvitePages, actionFillPage, actionGatherPages})
        tools->addAction(a);
    tools->addSeparator();
    for (QAction* a : {actionBackup, actionRestore, actionChangePassword, actionCheckBook})
        tools->addAction(a);
    tools->addSeparator();
    tools->addAction(actionOpenSample);
}

QString ToolsController::sharedFolder() const
{
    // An empty sharedFolder in the services falls back to the folder of the context's paths.
    return m_services.sharedFolder.isEmpty() ? m_context.paths.folder() : m_services.sharedFolder;
}

void ToolsController::openManual()
{
    // A missing manual shows nothing; one that no program opens is said so, with where it is.
    const QString manual = AppPaths(sharedFolder()).manual();
    if (!m_services.shell.openDocument(manual) && QFileInfo::exists(manual))
        m_context.prompt.message(text::manualNeedsAViewer(manual), ui::kTitleNotice, Prompt::Icon::Information);
}

void ToolsController::initialiseSystem()
{
    // A sample window never wipes anything: the command returns before asking.
    if (m_context.sample)
        return;
    // The command tells the user itself what it could not remove.
    (void)mb::initialiseSystem(
        m_context.prompt, m_context.paths,
        [this] {
            // The book is about to go and the program ends after it: the session lets it go for good.
            m_views.closeAllConnections();
            // The views drop their record connections before the session closes, so nothing still
            // holds the book when the wipe goes on.
            m_context.session.close();
        },
        [this] {
            // With no ender set through setProgramEnder, the program keeps running after the wipe.
            if (m_endProgram)
                m_endProgram();
        });
}

bool ToolsController::releaseBook()
{
    // Every pending edit is settled before any view is closed. A user who keeps an edit in a later
    // view therefore finds every view still open.
    const QList<RecordView*> open = m_views.openViews();
    for (RecordView* v : open) {
        if (!m_edit.settlePendingEdit(v))
            return false;
    }
    // The views' record sets and workers hold the book: close them, as a restart would. The directory lets its
    // connections go and reads the book again afterwards, with its search as it was.
    for (RecordView* v : m_views.openViews())
        closeWindowOf(v);
    m_views.closeAllConnections();
    // m_directory is a QPointer, so a directory window that was already closed is skipped.
    if (m_directory)
        m_directory->releaseBook();
    return true;
}

void ToolsController::rereadBook()
{
    // The views' results are dropped. The directory then reloads and reports its own failure, and
    // the pages recount what waits.
    for (RecordView* v : m_views.openViews())
        (void)v->showAllRecords();
    refreshDirectory();
    m_pages->recountWaiting();
}

QWidget* ToolsController::pagesWaitingNotice() const
{
    return m_pages->waitingNotice();
}

void ToolsController::openSampleBook()
{
    // Only one sample window exists at a time. While it lives, the command restores it from
    // minimised, raises it and activates it.
    if (m_sampleWindow) {
        m_sampleWindow->showNormal();
        m_sampleWindow->raise();
        m_sampleWindow->activateWindow();
        return;
    }
    // QTemporaryDir replaces the trailing XXXXXX with a unique name and by default removes the
    // folder with its files when the object is destroyed, so the copy lasts as long as its holder.
    auto copy = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/memorybook-sample-XXXXXX"_qs);
    // A folder that could not be made becomes a SystemError carrying Qt's reason, so both failures
    // reach the user through the same message.
    const Status copied = copy->isValid() ? copySampleBook(sampleBookFolder(sharedFolder()), copy->path())
                                          : Status::error(Status::Code::SystemError, {.reason = copy->errorString()});
    if (!copied) {
        m_context.prompt.message(QStringLiteral("无法打开示例纪念册：%1").arg(text::describe(copied)), ui::kTitleError,
                                 Prompt::Icon::Warning);
        return;
    }
    // The sample window gets the user's services, with sharedFolder resolved now and the sample
    // flag set.
    MDIForm1::Services services = m_services;
    services.sharedFolder = sharedFolder();
    services.sample = true;
    // The sample is made with the default password, whatever the user's is.
    auto session = std::make_unique<BookSession>(AppPaths(copy->path()), defaultDatabasePassword());
    auto* sample = new MDIForm1(*session, services);
    // The temporary copy and its session are handed to the window to keep, so they outlive this
    // function.
    sample->keepSampleCopy(std::move(copy), std::move(session));
    // Closing the sample deletes the window and turns m_sampleWindow null, so the next call copies
    // the sample afresh.
    sample->setAttribute(Qt::WA_DeleteOnClose);
    // A window that fails to load is deleted here, and this code says nothing more about it.
    if (!sample->MDIForm_Load()) {
        delete sample;
        return;
    }
    m_sampleWindow = sample;
    // A little down and to the right: both books stay in sight.
    sample->move(m_window->pos() + QPoint(40, 40));
    sample->show();
    // Opens on something to read, not on an empty frame.
    sample->mnuteacher->trigger();
    sample->activateWindow();
}

void ToolsController::openDirectory()
{
    if (m_directory) {
        m_views.showChild(m_directory);
        return;
    }
    // The directory window has no parent yet; a failed load deletes it below, and a good one is
    // added to the area by showChild.
    auto* directory = new DirectoryWindow(m_context.session);
    // An older book gets its search keys on the first open; in a large one that takes a while.
    QProgressDialog progress(QStringLiteral("正在整理通讯录的拼音索引…"), QStringLiteral("取消"), 0, 0,
                             m_context.window);
    progress.setWindowTitle(QStringLiteral("通讯录"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if loading takes longer than 500 ms. With a range of 0 to 0, it
    // shows a busy bar until the first report.
    progress.setMinimumDuration(500);
    // Each report sets the range; for example, 40 done of 200 shows 20%. The callback answers
    // false once 取消 is pressed.
    const Status loaded = directory->reload([&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    // reset hides the dialog, so an error message does not open behind it.
    progress.reset();
    if (!loaded) {
        delete directory;
        m_context.prompt.message(QStringLiteral("无法打开通讯录：%1").arg(text::describe(loaded)), ui::kTitleError,
                                 Prompt::Icon::Warning);
        return;
    }
    m_directory = directory;
    // A person picked in the directory is opened through showPerson.
    connect(directory, &DirectoryWindow::personChosen, this, &ToolsController::showPerson);
    m_views.showChild(directory);
}

DirectoryWindow* ToolsController::directoryWindow() const
{
    return m_directory.data();
}

void ToolsController::refreshDirectory()
{
    if (m_directory) {
        if (Status s = m_directory->reload(); !s)
            m_context.prompt.message(text::directoryNotUpdated(s), ui::kTitleError, Prompt::Icon::Warning);
    }
}

void ToolsController::showPerson(PersonKind kind, qint64 rowId)
{
    // Any kind other than Teacher is taken as a classmate.
    const RecordKind recordKind = kind == PersonKind::Teacher ? RecordKind::Teacher : RecordKind::Classmate;
    RecordView* v = m_views.view(recordKind);
    if (!v) {
        // openView sets the current kind, reports its own failure and deletes a view it has just
        // made. The lookup is repeated, so the earlier null is not trusted.
        m_views.openView(recordKind);
        v = m_views.view(recordKind);
        if (!v)
            return; // the failure was reported
    } else {
        m_views.showChild(v);
        // showChild does not change the current kind, so it is set here to match the view brought
        // forward.
        m_context.state.recordKind = recordKind;
    }
    // A move saves a pending edit first, as every move does; a refused save says why and stays.
    Status refusal;
    const RecordView::Found found = v->moveToRecord(rowId, &refusal);
    if (found == RecordView::Found::Refused)
        m_context.prompt.message(text::describe(refusal), ui::kTitleWarning, Prompt::Icon::Warning);
    // Only NotInSet goes past this point. A found record and a refused move both end the command
    // here.
    if (found != RecordView::Found::NotInSet)
        return;
    // The view shows a search's results without this person: read every record again, which drops a pending
    // edit, so that edit is settled with the user first.
    if (!m_edit.settlePendingEdit(v))
        return;
    if (Status s = v->showAllRecords(); !s) {
        m_context.prompt.message(text::cannotRereadAllRecords(s), ui::kTitleError, Prompt::Icon::Warning);
        return;
    }
    // This is the second try, over all the records. NotInSet now means the row is not in the
    // book's table at all.
    const RecordView::Found again = v->moveToRecord(rowId, &refusal);
    if (again == RecordView::Found::Refused)
        m_context.prompt.message(text::describe(refusal), ui::kTitleWarning, Prompt::Icon::Warning);
    else if (again == RecordView::Found::NotInSet)
        m_context.prompt.message(text::recordNoLongerThere(), ui::kTitleNotice, Prompt::Icon::Information);
}

// ---------------------------------------------------------------- the printed book

BookOutput& ToolsController::bookOutput()
{
    // A book output given in the services is used whenever it is set. Otherwise a Qt one is made
    // on first use and kept for later calls.
    if (m_services.book)
        return *m_services.book;
    if (!m_ownBookOutput)
        m_ownBookOutput = std::make_unique<QtBookOutput>(m_context.dialogs, m_context.window);
    return *m_ownBookOutput;
}

std::optional<BookOptions> ToolsController::askBookOptions(bool forPrinting)
{
    BookOptions proposed;
    QTextDocument introduction;
    // No introduction yet only means the usual title.
    (void)loadDocumentFile(m_context.paths.introduction(), &introduction);
    proposed.title = defaultBookTitle(introduction);
    // The proposed options carry only the title taken from the introduction. An empty answer ends
    // both export and print without a word.
    return bookOutput().askOptions(proposed, forPrinting);
}

namespace {

// A progress dialog whose 取消 stops the work; it shows itself only when the work takes a while.
class BookProgressDialog {
public:
    explicit BookProgressDialog(QWidget* parent)
        : m_dialog(QStringLiteral("正在排版纪念册…"), QStringLiteral("取消"), 0, 0, parent)
    {
        m_dialog.setWindowTitle(QStringLiteral("纪念册"));
        m_dialog.setWindowModality(Qt::WindowModal);
        // The layout dialog appears only after 300 ms of work.
        m_dialog.setMinimumDuration(300);
    }
    // The callback captures this, so it must not outlive the dialog. Both callers keep the dialog
    // alive across the whole layout.
    BookProgress callback()
    {
        return [this](int done, int total) {
            m_dialog.setMaximum(total);
            // qMin keeps the value inside the range: a report of 12 done of 10 shows 10.
            m_dialog.setValue(qMin(done, total));
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

void ToolsController::exportBook()
{
    const std::optional<BookOptions> options = askBookOptions(false);
    if (!options)
        return;
    // For example, the title 三年二班 proposes 三年二班.pdf in the home folder, and an empty title
    // proposes 毕业纪念册.pdf.
    const QString proposed =
        QDir(QDir::homePath())
            .filePath(options->title.isEmpty() ? QStringLiteral("毕业纪念册.pdf") : options->title + u".pdf"_qs);
    const std::optional<QString> path =
        m_context.dialogs.saveFile(QStringLiteral("导出纪念册"), QStringLiteral("PDF 文件 (*.pdf)"), proposed);
    if (!path)
        return;
    // The book is opened only after a path is chosen, so cancelling the save dialog reads nothing.
    const std::unique_ptr<DatabaseBookSource> source = openBookSource();
    if (!source)
        return;
    BookProgressDialog progress(m_context.window);
    const BookOutcome made = exportBookPdf(*source, *path, *options, progress.callback());
    if (made.cancelled)
        return; // the user stopped it: nothing was written, nothing to say
    if (!made.isOk()) {
        m_context.prompt.message(QStringLiteral("纪念册没有导出：%1").arg(text::describe(made.status)), ui::kTitleError,
                                 Prompt::Icon::Warning);
        return;
    }
    m_context.prompt.message(
        QStringLiteral("纪念册已导出（%1 页）：\n%2").arg(made.pages).arg(QDir::toNativeSeparators(*path)),
        ui::kTitleNotice, Prompt::Icon::Information);
}

std::unique_ptr<DatabaseBookSource> ToolsController::openBookSource()
{
    Result<std::unique_ptr<DatabaseBookSource>> source = DatabaseBookSource::open(m_context.session);
    if (!source) {
        m_context.prompt.message(QStringLiteral("无法读取同学录：%1").arg(text::describe(source)), ui::kTitleError,
                                 Prompt::Icon::Warning);
        return nullptr;
    }
    // The source is moved out of the Result, and the caller owns it from here.
    return std::move(source.value());
}

void ToolsController::printBook()
{
    const std::optional<BookOptions> options = askBookOptions(true);
    if (!options)
        return;
    const std::unique_ptr<DatabaseBookSource> source = openBookSource();
    if (!source)
        return;
    Status failure;
    (void)bookOutput().printWithPreview([&](QPagedPaintDevice& device) {
        BookProgressDialog progress(m_context.window);
        const BookOutcome made = mb::printBook(*source, device, *options, progress.callback());
        // A cancelled layout is not recorded. Any other failure is kept, to be reported after the
        // preview returns.
        if (!made.isOk() && !made.cancelled)
            failure = made.status;
    });
    // failure stays as declared unless a layout failed. The message is shown only when it holds a
    // failed status, which tests false like the other Status checks here.
    if (!failure)
        m_context.prompt.message(QStringLiteral("纪念册没有打印：%1").arg(text::describe(failure)), ui::kTitleError,
                                 Prompt::Icon::Warning);
}

} // namespace mb
