#pragma once

#include "gui/commands/CommandContext.h"
#include "gui/commands/EditState.h"

#include <QObject>

#include <functional>

namespace mb {

class RecordView;
class ViewsController;

// The edit cycle on the view of the current record kind: add, modify, confirm, cancel and delete. Keeps each
// kind's browsing or editing state and switches the view's editable controls with it.
class EditController : public QObject {
    Q_OBJECT
public:
    EditController(const CommandContext& context, ViewsController& views, EditState& state, QObject* parent);

    QAction* mnuadd = nullptr;
    QAction* mnurepair = nullptr;
    QAction* mnuok = nullptr;
    QAction* mnuundo = nullptr;
    QAction* mnudel = nullptr;

    // Called after a save or a delete changed the book's records.
    void setRecordsChanged(std::function<void()> changed) { m_recordsChanged = std::move(changed); }

    void add();
    void modify();
    void confirm();
    void cancel();
    void remove();

    // Before the view goes: asks whether to save its pending edit and saves or drops it. False when the user
    // cancels or the save is refused, and the view must stay.
    bool settlePendingEdit(RecordView* v);

private:
    // Confirm and cancel reach the view being edited even when another one is current.
    void returnToEditedView();
    void enterEditing(RecordKind kind);
    void enterBrowsing(RecordKind kind);
    void setFieldsEnabled(RecordKind kind, bool enabled);

    CommandContext m_context;
    ViewsController& m_views;
    EditState& m_state;
    std::function<void()> m_recordsChanged;
};

} // namespace mb
