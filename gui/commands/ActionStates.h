#pragma once

#include <QList>

class QAction;

namespace mb {

class EditState;

// Every command's action, grouped by what decides whether it is enabled.
struct CommandActions {
    // The edit cycle: add, modify and delete while browsing, confirm and cancel while editing.
    QAction* add = nullptr;
    QAction* modify = nullptr;
    QAction* del = nullptr;
    QAction* undo = nullptr;
    QAction* ok = nullptr;
    // Commands that change or replace the book: off in the sample book's window.
    QList<QAction*> changeTheBook;
    // Every other command: always available.
    QList<QAction*> always;
};

// Sets every command's enabled state from the edit state and whether the window shows the sample book. The edit
// commands act on the view being edited whichever view is current (confirm and cancel return to it), so the
// current view does not change them.
void updateActionStates(const CommandActions& actions, const EditState& edit, bool sample);

} // namespace mb
