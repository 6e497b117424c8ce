// The edit cycle: add, modify, confirm, cancel and delete on the view of the current record kind, and the
// enabling of the menu items, toolbar buttons and editable controls that make up the browsing and editing states.
#include "gui/shell/MDIForm1.h"
#include "core/common/UiText.h"
#include "core/edit/PhotoField.h"
#include "gui/views/RecordView.h"
#include "gui/text/Messages.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

#include <optional>

namespace mb {

namespace {

// The wait cursor for as long as it lives.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void setEnabledInOrder(const QList<QWidget*>& controls, bool enabled)
{
    for (QWidget* c : controls) {
        if (c)
            c->setEnabled(enabled);
    }
}

} // namespace

bool MDIForm1::isEditing(const RecordView* v)
{
    const QList<QWidget*> controls = v ? v->editableControls() : QList<QWidget*>();
    return !controls.isEmpty() && controls.first()->isEnabled();
}

bool MDIForm1::settlePendingEdit(RecordView* v)
{
    if (!isEditing(v))
        return true;
    // The commands act on the current kind: make it this view's, as activating the view would.
    showChild(v);
    m_state.recordKind = v->kind();
    switch (m_services.prompt.questionWithCancel(QStringLiteral("是否保存对当前记录的修改？"), ui::kTitleNotice,
                                                 Prompt::Icon::Warning, Prompt::Answer::Yes)) {
    case Prompt::Answer::Yes:
        mnuok_Click();
        // A refused save has said why and left the edit open: the window stays with it.
        return !isEditing(v);
    case Prompt::Answer::No:
        mnuundo_Click();
        return true;
    default:
        return false;
    }
}

void MDIForm1::returnToEditedView()
{
    // One record is edited at a time, in one view. Confirm and cancel reach that view even when the user has
    // looked at another one since: saving the other view's current row would put the pending photo into it.
    if (isEditing(view(m_state.recordKind)))
        return;
    for (const QPointer<RecordView>& v : std::as_const(m_views)) {
        if (v && isEditing(v)) {
            showChild(v);
            m_state.recordKind = v->kind();
            return;
        }
    }
}

void MDIForm1::toEditingSequence()
{
    mnuundo->setEnabled(true);
    mnuok->setEnabled(true);
    mnuadd->setEnabled(false);
    mnudel->setEnabled(false);
    mnurepair->setEnabled(false);
    toolbarButton(QStringLiteral("add"))->setEnabled(false);
    toolbarButton(QStringLiteral("modify"))->setEnabled(false);
    toolbarButton(QStringLiteral("del"))->setEnabled(false);
    toolbarButton(QStringLiteral("undo"))->setEnabled(true);
    toolbarButton(QStringLiteral("ok"))->setEnabled(true);
}

void MDIForm1::toBrowsingSequence()
{
    const bool changeable = !isSample();
    mnuadd->setEnabled(changeable);
    mnudel->setEnabled(changeable);
    mnurepair->setEnabled(changeable);
    mnuundo->setEnabled(false);
    mnuok->setEnabled(false);
    toolbarButton(QStringLiteral("add"))->setEnabled(changeable);
    toolbarButton(QStringLiteral("modify"))->setEnabled(changeable);
    toolbarButton(QStringLiteral("del"))->setEnabled(changeable);
    toolbarButton(QStringLiteral("undo"))->setEnabled(false);
    toolbarButton(QStringLiteral("ok"))->setEnabled(false);
}

void MDIForm1::EnableTeacherFields()
{
    if (RecordView* v = view(RecordKind::Teacher))
        setEnabledInOrder(v->editableControls(), true);
}

void MDIForm1::DisableTeacherFields()
{
    if (RecordView* v = view(RecordKind::Teacher))
        setEnabledInOrder(v->editableControls(), false);
}

void MDIForm1::EnableClassmateFields()
{
    if (RecordView* v = view(RecordKind::Classmate))
        setEnabledInOrder(v->editableControls(), true);
}

void MDIForm1::DisableClassmateFields()
{
    if (RecordView* v = view(RecordKind::Classmate))
        setEnabledInOrder(v->editableControls(), false);
}

void MDIForm1::setFieldsEnabled(RecordKind kind, bool enabled)
{
    switch (kind) {
    case RecordKind::Teacher:
        enabled ? EnableTeacherFields() : DisableTeacherFields();
        break;
    case RecordKind::Classmate:
        enabled ? EnableClassmateFields() : DisableClassmateFields();
        break;
    case RecordKind::Campus:
        // The campus view has no procedure: its text box and add-photo button are switched in the command.
        if (RecordView* v = view(RecordKind::Campus))
            setEnabledInOrder(v->editableControls(), enabled);
        break;
    case RecordKind::None:
        break;
    }
}

void MDIForm1::mnuadd_Click()
{
    if (isSample())
        return;
    const RecordKind kind = m_state.recordKind;
    RecordView* v = view(kind);
    if (!v)
        return;
    if (kind == RecordKind::Campus) {
        v->startNewRecord();
        setFieldsEnabled(kind, true);
    } else {
        setFieldsEnabled(kind, true);
        v->startNewRecord();
    }
    toEditingSequence();
}

void MDIForm1::mnurepair_Click()
{
    if (isSample())
        return;
    const RecordKind kind = m_state.recordKind;
    if (!view(kind))
        return;
    if (kind == RecordKind::Campus) {
        setFieldsEnabled(kind, true);
        toEditingSequence();
    } else {
        toEditingSequence();
        setFieldsEnabled(kind, true);
    }
}

void MDIForm1::mnuok_Click()
{
    returnToEditedView();
    const RecordKind kind = m_state.recordKind;
    if (kind == RecordKind::None)
        return;
    RecordView* v = view(kind);

    // A row the book would refuse is not saved: the edit stays open with everything typed.
    if (v) {
        if (Status valid = v->checkPendingRecord(); !valid) {
            m_services.prompt.message(text::describe(valid), ui::kTitleWarning, Prompt::Icon::Warning);
            return;
        }
    }

    toBrowsingSequence();
    setFieldsEnabled(kind, false);
    if (!v)
        return; // the view was closed: its edit went with it

    const QString photoPath = m_state.pendingPhotoPath;
    // Storing a large photo takes a moment: say so with the cursor, and restore it before any message.
    std::optional<WaitCursor> busy;
    if (QFileInfo(photoPath).size() > 0)
        busy.emplace();
    const RecordSave save = v->savePendingRecord(photoPath, m_services.prompt);
    busy.reset();
    if (save.photo.outcome == PhotoWrite::Outcome::Failed)
        m_services.prompt.message(text::describe(save.photo.status), ui::kTitleError, Prompt::Icon::Warning);

    if (!save.saved) {
        m_services.prompt.message(QStringLiteral("记录没有保存：%1").arg(text::describe(save.saved)), ui::kTitleError,
                                  Prompt::Icon::Warning);
        toEditingSequence();
        setFieldsEnabled(kind, true);
        return;
    }
    // A photo just stored is already shown from the book by the refresh after Update: decoding the file again
    // would show the same picture a second time over.
    if (save.photo.outcome != PhotoWrite::Outcome::Written)
        v->loadDisplayedPhoto(photoPath);
    m_state.pendingPhotoPath.clear();
    v->fitPhoto();
    refreshDirectory();
}

void MDIForm1::mnuundo_Click()
{
    returnToEditedView();
    const RecordKind kind = m_state.recordKind;
    if (kind == RecordKind::None)
        return;
    if (RecordView* v = view(kind))
        (void)v->reloadRecords();
    if (kind == RecordKind::Campus) {
        setFieldsEnabled(kind, false);
        toBrowsingSequence();
    } else {
        toBrowsingSequence();
        setFieldsEnabled(kind, false);
    }
    m_state.pendingPhotoPath.clear();
}

void MDIForm1::mnudel_Click()
{
    if (isSample())
        return;
    RecordView* v = view(m_state.recordKind);
    if (!v)
        return;
    if (m_services.prompt.question(QStringLiteral("你是否确定删除！"), ui::kTitleWarning, Prompt::Icon::None,
                                   Prompt::Answer::Yes) != Prompt::Answer::Yes)
        return;
    v->deleteCurrentRecord();
    refreshDirectory();
}

} // namespace mb
