// The record menu's commands: first, previous, next, last on the view of the current record kind.
#include "gui/shell/MDIForm1.h"
#include "core/common/UiText.h"
#include "core/storage/Adodc.h"
#include "gui/views/RecordView.h"

namespace mb {

// ---------------------------------------------------------------- navigation

void MDIForm1::navigate(Status (Recordset::*step)(), End end)
{
    RecordView* v = currentView();
    if (!v)
        return; // no kind yet, or its view was closed: nothing to move
    Recordset* rs = v->adodc()->recordset();
    const bool wasEditing = rs->editMode() != Recordset::EditMode::None;
    const Status moved = (rs->*step)();
    if (!moved && wasEditing && rs->editMode() != Recordset::EditMode::None) {
        // The pending row could not be saved: say why and stay on it.
        m_services.prompt.message(moved.message(), ui::kTitleWarning, Prompt::Icon::Warning);
        v->fitPhoto();
        return;
    }
    if (end == End::Top && rs->bof()) {
        m_services.prompt.message(QStringLiteral("记录已经到达顶部"), ui::kTitleNotice, Prompt::Icon::Information);
        (void)rs->moveNext();
    } else if (end == End::Bottom && rs->eof()) {
        m_services.prompt.message(QStringLiteral("记录已经到达底部"), ui::kTitleNotice, Prompt::Icon::Information);
        (void)rs->movePrevious();
    }
    v->fitPhoto();
}

void MDIForm1::mnufirst_Click()
{
    navigate(&Recordset::moveFirst, End::None);
}

void MDIForm1::mnupre_Click()
{
    navigate(&Recordset::movePrevious, End::Top);
}

void MDIForm1::mnunext_Click()
{
    navigate(&Recordset::moveNext, End::Bottom);
}

void MDIForm1::mnulast_Click()
{
    navigate(&Recordset::moveLast, End::None);
}

} // namespace mb
