/*
 * Enables add, modify and delete only outside the sample book and while no kind is edited, confirm
 * and cancel only while one is edited, and the book-changing commands only outside the sample
 * book.
 */
#include "gui/commands/ActionStates.h"

#include "gui/commands/EditState.h"

#include <QAction>

namespace mb {

void updateActionStates(const CommandActions& actions, const EditState& edit, bool sample)
{
    const bool editing = edit.editingKind() != RecordKind::None;
    const bool changeable = !sample;
    for (QAction* a : {actions.add, actions.modify, actions.del})
        a->setEnabled(changeable && !editing);
    for (QAction* a : {actions.undo, actions.ok})
        a->setEnabled(editing);
    for (QAction* a : actions.changeTheBook)
        a->setEnabled(changeable);
    for (QAction* a : actions.always)
        a->setEnabled(true);
}

} // namespace mb
