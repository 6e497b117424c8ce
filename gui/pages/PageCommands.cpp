/*
 * Routes the three page commands to their windows and keeps the waiting-pages notice up to date.
 * Invite and gather raise a window that is already open; otherwise they build one that deletes
 * itself on close. That window is held through a QPointer, so the pointer reads null once it is
 * gone. Gathering plans pages into a scratch folder, and the dialog takes that folder over.
 * Watching a folder, a finished gathering and outside calls all end in recountWaiting. It touches
 * the notice and emits waitingChanged only when the list of waiting pages differs from the last
 * one.
 */
#include "gui/pages/PageCommands.h"

#include "core/pages/Gathering.h"
#include "core/pages/PageFolderWatcher.h"
#include "gui/pages/GatheringDialog.h"
#include "gui/pages/InviteDialog.h"
#include "gui/pages/PageFillWindow.h"
#include "gui/platform/UserSettings.h"
#include "gui/text/PageMessages.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

namespace mb {

PageCommands::PageCommands(QWidget* window, BookSession& session, Services services, Hooks hooks)
    : QObject(window), m_window(window), m_session(session), m_services(services), m_hooks(std::move(hooks))
{
    // An empty remembered folder leaves no watcher; the recount then finds no pages, and since
    // none were counted before, nothing is emitted.
    watch(pageGatherFolder());
}

InviteDialog* PageCommands::inviteDialog() const { return m_invite.data(); }
PageFillWindow* PageCommands::fillWindow() const { return m_fill.data(); }
GatheringDialog* PageCommands::gatheringDialog() const { return m_gathering.data(); }

void PageCommands::invite()
{
    if (m_invite) {
        m_invite->raise();
        m_invite->activateWindow();
        return;
    }
    auto* dialog = new InviteDialog(m_session, m_services.prompt, m_services.saveDialogs, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog was never shown, so it is deleted directly; loadClassmates has already told the
    // user why, and m_invite stays null.
    if (!dialog->loadClassmates()) {
        delete dialog;
        return;
    }
    m_invite = dialog;
    dialog->show();
}

void PageCommands::fillPage()
{
    const std::optional<QString> path = m_services.dialogs.openFile(
        text::fillTitle(), QStringLiteral("同学页 (*.mbpage);;所有文件 (*)"), QDir::homePath());
    if (!path)
        return;
    // No open window is checked for here: each call may open another page, and m_fill holds only
    // the latest one.
    if (PageFillWindow* window =
            openPageToFill(*path, m_services.codeEntry, m_services.prompt, m_services.dialogs, m_window))
        m_fill = window;
}

void PageCommands::gather()
{
    if (m_gathering) {
        m_gathering->raise();
        m_gathering->activateWindow();
        return;
    }
    const QString remembered = pageGatherFolder();
    const std::optional<QString> folder =
        m_services.saveDialogs.folder(text::gatherTitle(), remembered.isEmpty() ? QDir::homePath() : remembered);
    if (!folder)
        return;
    // The folder is remembered and watched before planning, so the notice follows it even when the
    // plan fails or finds no pages.
    setPageGatherFolder(*folder);
    watch(*folder);
    gatherFrom(*folder);
}

void PageCommands::gatherFrom(const QString& folder)
{
    if (m_gathering) {
        m_gathering->raise();
        m_gathering->activateWindow();
        return;
    }
    // On every early return the unique_ptr destroys the QTemporaryDir, which by default removes
    // the folder; only a dialog that is built takes it over.
    auto scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/memorybook-gather-XXXXXX"));
    // The lambda folds an unusable scratch folder and a failed plan into one Result. The wait
    // cursor covers only the planning and is restored before any message.
    Result<pages::GatheringPlan> plan = [&] {
        if (!scratch->isValid())
            return Result<pages::GatheringPlan>(
                Status::error(Status::Code::SystemError, {.reason = scratch->errorString()}));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Result<pages::GatheringPlan> planned = pages::planGathering(m_session, folder, scratch->path());
        QApplication::restoreOverrideCursor();
        return planned;
    }();
    if (!plan) {
        m_services.prompt.message(text::gatheringNotPlanned(plan.status()), text::gatherTitle(), Prompt::Icon::Warning);
        return;
    }
    if (plan->pages.isEmpty()) {
        m_services.prompt.message(text::noPagesInFolder(folder), text::gatherTitle(), Prompt::Icon::Information);
        return;
    }
    auto* dialog = new GatheringDialog(m_session, m_services.prompt, std::move(plan.value()), std::move(scratch), m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setBeforeWriting(m_hooks.settleEdits);
    // Gathering changes what the book knows of the pages, so the count is taken again; dataChanged
    // is checked because a Hooks member may be empty.
    connect(dialog, &GatheringDialog::gathered, this, [this] {
        recountWaiting();
        if (m_hooks.dataChanged)
            m_hooks.dataChanged();
    });
    m_gathering = dialog;
    dialog->show();
}

void PageCommands::watch(const QString& folder)
{
    // The same folder keeps its watcher. Any other folder, the empty one included, replaces it;
    // deleting a null watcher does nothing.
    if (m_watcher && m_watcher->folder() == folder)
        return;
    delete m_watcher;
    m_watcher = nullptr;
    if (!folder.isEmpty()) {
        m_watcher = new PageFolderWatcher(folder, pages::kLargestPageFile, this);
        connect(m_watcher, &PageFolderWatcher::pagesChanged, this, &PageCommands::recountWaiting);
    }
    // The recount also runs with no watcher, so clearing the folder empties the notice.
    recountWaiting();
}

void PageCommands::recountWaiting()
{
    QStringList waiting;
    if (m_watcher) {
        // Every page there, reported before or not: what the book knows of each decides whether it waits.
        Result<QStringList> counted = pages::waitingPages(m_session, m_watcher->unhandledPages(), m_hashes);
        if (counted)
            waiting = counted.value();
    }
    // Whole lists are compared, so a different set of pages with the same count still refreshes
    // the notice and emits the signal.
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    showWaiting();
    emit waitingChanged(int(m_waiting.size()));
}

QToolButton* PageCommands::waitingNotice()
{
    // The button is made without a parent; once the widget that holds it deletes it, the QPointer
    // reads null and the next call makes a new one.
    if (!m_notice) {
        m_notice = new QToolButton;
        m_notice->setObjectName(QStringLiteral("pagesWaitingNotice"));
        m_notice->setAutoRaise(true);
        m_notice->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Beside the menus it must not read as one of them.
        QFont bold = m_notice->font();
        bold.setBold(true);
        m_notice->setFont(bold);
        // The click gathers from the folder being watched now, not from the remembered setting;
        // with no watcher it does nothing.
        connect(m_notice, &QToolButton::clicked, this, [this] {
            if (m_watcher)
                gatherFrom(m_watcher->folder());
        });
        showWaiting();
    }
    return m_notice;
}

void PageCommands::showWaiting()
{
    if (!m_notice)
        return;
    const QString said = text::pagesWaiting(int(m_waiting.size()));
    m_notice->setText(said);
    m_notice->setAccessibleName(said);
    m_notice->setToolTip(m_watcher ? text::pagesWaitingIn(m_watcher->folder()) : QString());
    m_notice->setVisible(!m_waiting.isEmpty());
}

} // namespace mb
