#include "gui/commands/EditController.h"
#include "gui/text/Messages.h"

#include "core/common/UiText.h"
#include "gui/commands/ViewsController.h"
#include "gui/text/EditMessages.h"
#include "gui/views/RecordView.h"

#include <QFileInfo>
#include <QGuiApplication>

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

} // namespace

EditController::EditController(const CommandContext& context, ViewsController& views, EditState& state, QObject* parent)
    : QObject(parent), m_context(context), m_views(views), m_state(state)
{
    mnuadd = makeCommand(this, "mnuadd", QStringLiteral("添加"), &EditController::add);
    mnurepair = makeCommand(this, "mnurepair", QStringLiteral("修改"), &EditController::modify);
    mnuok = makeCommand(this, "mnuok", QStringLiteral("确定"), &EditController::confirm);
    mnuundo = makeCommand(this, "mnuundo", QStringLiteral("取消"), &EditController::cancel);
    mnudel = makeCommand(this, "mnudel", QStringLiteral("删除"), &EditController::remove);
    // A view that goes takes its edit with it.
    connect(&views, &ViewsController::viewCreated, this, [this](RecordView* v) {
        const RecordKind kind = v->kind();
        connect(v, &QObject::destroyed, this, [this, kind] { m_state.setMode(kind, EditState::Mode::Browsing); });
    });
}

void EditController::setFieldsEnabled(RecordKind kind, bool enabled)
{
    if (RecordView* v = m_views.view(kind))
        v->setEditableControlsEnabled(enabled);
}

// The people views switch the commands first and their fields after; the campus view its two controls first.
void EditController::enterEditing(RecordKind kind)
{
    if (kind == RecordKind::Campus)
        setFieldsEnabled(kind, true);
    m_state.setMode(kind, EditState::Mode::Editing);
    if (kind != RecordKind::Campus)
        setFieldsEnabled(kind, true);
}

void EditController::enterBrowsing(RecordKind kind)
{
    if (kind == RecordKind::Campus)
        setFieldsEnabled(kind, false);
    m_state.setMode(kind, EditState::Mode::Browsing);
    if (kind != RecordKind::Campus)
        setFieldsEnabled(kind, false);
}

bool EditController::settlePendingEdit(RecordView* v)
{
    if (!v || !m_state.isEditing(v->kind()))
        return true;
    // The commands act on the current kind: make it this view's, as activating the view would.
    m_views.showChild(v);
    m_context.state.recordKind = v->kind();
    switch (m_context.prompt.questionWithCancel(text::saveChangesQuestion(), ui::kTitleNotice, Prompt::Icon::Warning,
                                                Prompt::Answer::Yes)) {
    case Prompt::Answer::Yes:
        confirm();
        // A refused save has said why and left the edit open: the window stays with it.
        return !m_state.isEditing(v->kind());
    case Prompt::Answer::No:
        cancel();
        return true;
    default:
        return false;
    }
}

void EditController::returnToEditedView()
{
    // One record is edited at a time, in one view. Confirm and cancel reach that view even when the user has
    // looked at another one since: saving the other view's current row would put the edit's photo into it.
    if (m_state.isEditing(m_context.state.recordKind))
        return;
    const RecordKind edited = m_state.editingKind();
    if (RecordView* v = m_views.view(edited)) {
        m_views.showChild(v);
        m_context.state.recordKind = edited;
    }
}

void EditController::add()
{
    if (m_context.sample)
        return;
    const RecordKind kind = m_context.state.recordKind;
    RecordView* v = m_views.view(kind);
    if (!v)
        return;
    v->startNewRecord();
    enterEditing(kind);
}

void EditController::modify()
{
    if (m_context.sample)
        return;
    const RecordKind kind = m_context.state.recordKind;
    if (!m_views.view(kind))
        return;
    enterEditing(kind);
}

void EditController::confirm()
{
    returnToEditedView();
    const RecordKind kind = m_context.state.recordKind;
    if (kind == RecordKind::None)
        return;
    RecordView* v = m_views.view(kind);

    // A row the book would refuse is not saved: the edit stays open with everything typed.
    if (v) {
        if (Status valid = v->checkPendingRecord(); !valid) {
            m_context.prompt.message(text::describe(valid), ui::kTitleWarning, Prompt::Icon::Warning);
            return;
        }
    }

    enterBrowsing(kind);
    if (!v)
        return; // the view was closed: its edit went with it

    const QString photoPath = v->chosenPhoto();
    // Storing a large photo takes a moment: say so with the cursor, and restore it before any message.
    std::optional<WaitCursor> busy;
    if (QFileInfo(photoPath).size() > 0)
        busy.emplace();
    const RecordSave save = v->savePendingRecord();
    busy.reset();
    switch (save.photo.outcome) {
    case PhotoWrite::Outcome::EmptyFile:
        m_context.prompt.message(photoPath + QStringLiteral(" 无 内 容 或 不 存 在 !"), QString(), Prompt::Icon::None);
        break;
    case PhotoWrite::Outcome::Failed:
        m_context.prompt.message(text::photoNotSaved(save.photo.failure), ui::kTitleError, Prompt::Icon::Warning);
        break;
    case PhotoWrite::Outcome::Written:
    case PhotoWrite::Outcome::NotChosen:
        break;
    }

    if (!save.saved) {
        m_context.prompt.message(text::recordNotSaved(save.saved), ui::kTitleError, Prompt::Icon::Warning);
        enterEditing(kind);
        return;
    }
    v->finishSave(save);
    if (m_recordsChanged)
        m_recordsChanged();
}

void EditController::cancel()
{
    returnToEditedView();
    const RecordKind kind = m_context.state.recordKind;
    if (kind == RecordKind::None)
        return;
    if (RecordView* v = m_views.view(kind)) {
        (void)v->reloadRecords();
        // The record now shown keeps its photo in view, laid out for itself.
        v->fitPhoto();
    }
    enterBrowsing(kind);
}

void EditController::remove()
{
    if (m_context.sample)
        return;
    RecordView* v = m_views.view(m_context.state.recordKind);
    if (!v)
        return;
    if (m_context.prompt.question(QStringLiteral("你是否确定删除！"), ui::kTitleWarning, Prompt::Icon::None,
                                  Prompt::Answer::Yes) != Prompt::Answer::Yes)
        return;
    v->deleteCurrentRecord();
    if (m_recordsChanged)
        m_recordsChanged();
}

} // namespace mb
