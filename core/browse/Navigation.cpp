/*
 * Turns a navigation step into the matching record set move, then handles two outcomes that need
 * more than the move itself: a pending edit that could not be saved, and a step past the first or
 * last row.
 */
#include "core/browse/Navigation.h"

#include "core/common/UiText.h"
#include "core/storage/Recordset.h"

namespace mb {

Status navigateRecords(Recordset& rs, NavStep step, Prompt& prompt)
{
    // Taken before the move. An edit mode still set after a failed move marks a row that was not
    // saved.
    const bool wasEditing = rs.editMode() != Recordset::EditMode::None;
    Status moved;
    switch (step) {
    case NavStep::First:
        moved = rs.moveFirst();
        break;
    case NavStep::Previous:
        moved = rs.movePrevious();
        break;
    case NavStep::Next:
        moved = rs.moveNext();
        break;
    case NavStep::Last:
        moved = rs.moveLast();
        break;
    }
    if (!moved && wasEditing && rs.editMode() != Recordset::EditMode::None) {
        // The pending row could not be saved: stay on it.
        return moved;
    }
    // A step past an end leaves the cursor on BOF or EOF. The opposite move puts it back on the
    // first or last row.
    if (step == NavStep::Previous && rs.bof()) {
        prompt.message(QStringLiteral("记录已经到达顶部"), ui::kTitleNotice, Prompt::Icon::Information);
        (void)rs.moveNext();
    } else if (step == NavStep::Next && rs.eof()) {
        prompt.message(QStringLiteral("记录已经到达底部"), ui::kTitleNotice, Prompt::Icon::Information);
        (void)rs.movePrevious();
    }
    return Status::ok();
}

} // namespace mb
