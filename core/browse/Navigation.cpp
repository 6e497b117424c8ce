#include "core/browse/Navigation.h"

#include "core/storage/Recordset.h"

namespace mb {

NavOutcome navigateRecords(Recordset& rs, NavStep step)
{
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
        return {NavOutcome::Kind::Refused, moved};
    }
    if (step == NavStep::Previous && rs.bof()) {
        (void)rs.moveNext();
        return {NavOutcome::Kind::AtTop, {}};
    }
    if (step == NavStep::Next && rs.eof()) {
        (void)rs.movePrevious();
        return {NavOutcome::Kind::AtBottom, {}};
    }
    return {};
}

} // namespace mb
