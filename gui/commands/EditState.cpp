/*
 * Stores each record kind's mode in a map and emits changed only when a kind other than None
 * actually changes its mode.
 */
#include "gui/commands/EditState.h"

namespace mb {

RecordKind EditState::editingKind() const
{
    // The map iterates in key order, so the first kind found editing is returned.
    for (auto it = m_modes.cbegin(); it != m_modes.cend(); ++it) {
        if (it.value() == Mode::Editing)
            return it.key();
    }
    return RecordKind::None;
}

void EditState::setMode(RecordKind kind, Mode mode)
{
    // Setting None, or setting a kind to the mode it already has, emits nothing.
    if (kind == RecordKind::None || this->mode(kind) == mode)
        return;
    m_modes.insert(kind, mode);
    emit changed();
}

} // namespace mb
