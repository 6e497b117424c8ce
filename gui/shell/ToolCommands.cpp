// The commands of the menu "工具(&T)": our own tools beside the editor's specified menus.
#include "gui/shell/MDIForm1.h"

#include "core/common/UiText.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/views/ChildWindow.h"
#include "gui/views/RecordView.h"

#include <QAction>
#include <QMenu>
#include <QProgressDialog>

namespace mb {

void MDIForm1::buildToolsMenu(QMenu* tools)
{
    actionDirectory = tools->addAction(QStringLiteral("通讯录"));
    actionDirectory->setObjectName(QStringLiteral("actionDirectory"));
    connect(actionDirectory, &QAction::triggered, this, &MDIForm1::openDirectory);
}

DirectoryWindow* MDIForm1::directoryWindow() const
{
    return m_directory.data();
}

void MDIForm1::openDirectory()
{
    if (m_directory) {
        showChild(m_directory);
        return;
    }
    auto* directory = new DirectoryWindow(m_paths.database(), m_services.databasePassword);
    // An older book gets its search keys on the first open; in a large one that takes a while.
    QProgressDialog progress(QStringLiteral("正在整理通讯录的拼音索引…"), QStringLiteral("取消"), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("通讯录"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const Status loaded = directory->reload([&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!loaded) {
        delete directory;
        m_services.prompt.message(QStringLiteral("无法打开通讯录：%1").arg(loaded.message()), ui::kTitleError,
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
            m_services.prompt.message(QStringLiteral("通讯录没有更新：%1").arg(s.message()), ui::kTitleError,
                                      Prompt::Icon::Warning);
    }
}

void MDIForm1::showPerson(PersonKind kind, qint64 rowId)
{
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
    if (found != RecordView::Found::NotInSet)
        return;
    // The view shows a search's results without this person: read every record again, which drops a pending
    // edit, so that edit is settled with the user first.
    if (!settlePendingEdit(v))
        return;
    if (Status s = v->showAllRecords(); !s) {
        m_services.prompt.message(QStringLiteral("无法重新读取全部记录：%1").arg(s.message()), ui::kTitleError,
                                  Prompt::Icon::Warning);
        return;
    }
    if (v->moveToRecord(rowId, m_services.prompt) == RecordView::Found::NotInSet)
        m_services.prompt.message(QStringLiteral("这条记录已经不在了"), ui::kTitleNotice, Prompt::Icon::Information);
}

} // namespace mb
