/*
 * Turns the record menu's moves and the query bar's search into calls on the view that the
 * ViewsController gives for the current record kind, and turns what the view answers into message
 * boxes through the context's prompt. Moves go through navigate, which hands the view's NavOutcome
 * to tellMoveOutcome. Search and showAllRecords report their own failures. When there is no view
 * to act on, each command returns without a word.
 */
#include "gui/commands/NavigationController.h"
#include "gui/text/Messages.h"

#include "core/common/UiText.h"
#include "gui/commands/ViewsController.h"
#include "gui/text/EditMessages.h"
#include "gui/views/RecordView.h"

namespace mb {

void tellMoveOutcome(Prompt& prompt, const NavOutcome& outcome)
{
    // Only Moved stays silent. The two ends are notices, and a refused move is a warning that
    // carries the book's reason.
    switch (outcome.kind) {
    case NavOutcome::Kind::Moved:
        break;
    case NavOutcome::Kind::AtTop:
        prompt.message(QStringLiteral("记录已经到达顶部"), ui::kTitleNotice, Prompt::Icon::Information);
        break;
    case NavOutcome::Kind::AtBottom:
        prompt.message(QStringLiteral("记录已经到达底部"), ui::kTitleNotice, Prompt::Icon::Information);
        break;
    case NavOutcome::Kind::Refused:
        // The refusal is a Status. text::describe turns it into the reason the user reads.
        prompt.message(text::describe(outcome.refusal), ui::kTitleWarning, Prompt::Icon::Warning);
        break;
    }
}

NavigationController::NavigationController(const CommandContext& context, ViewsController& views, QObject* parent)
    : QObject(parent), m_context(context), m_views(views)
{
    // Each menu action is bound to one of the inline move methods, and all of them end in
    // navigate.
    mnufirst = makeCommand(this, "mnufirst", QStringLiteral("第一个"), &NavigationController::first);
    mnupre = makeCommand(this, "mnupre", QStringLiteral("上一个"), &NavigationController::previous);
    mnunext = makeCommand(this, "mnunext", QStringLiteral("下一个"), &NavigationController::next);
    mnulast = makeCommand(this, "mnulast", QStringLiteral("最后一个"), &NavigationController::last);
}

void NavigationController::navigate(NavStep step)
{
    // No kind yet, or its view was closed: nothing to move.
    if (RecordView* v = m_views.currentView())
        tellMoveOutcome(m_context.prompt, v->moveRecord(step));
}

void NavigationController::search(const SearchBoxes& boxes)
{
    // An empty name is refused before any view is looked up, so no search reaches the records
    // without one.
    if (boxes.name.isEmpty()) {
        m_context.prompt.message(QStringLiteral("姓名不可为空"), ui::kTitleWarning, Prompt::Icon::Warning);
        return;
    }
    RecordView* v = m_views.personView();
    // personView is null for the campus kind or for a kind whose view is not open, and the search
    // then does nothing.
    if (!v)
        return;
    // A false answer means the conditions matched no record, which is a notice rather than an
    // error.
    if (!v->searchRecords(boxes)) {
        m_context.prompt.message(QStringLiteral("没有查到所需记录，请重新输入条件"), ui::kTitleNotice,
                                 Prompt::Icon::Information);
    }
}

void NavigationController::showAllRecords()
{
    RecordView* v = m_views.currentView();
    if (!v)
        return;
    // A failed reread is reported. The view's own state after the failure is left to the view.
    if (Status s = v->showAllRecords(); !s)
        m_context.prompt.message(text::cannotRereadAllRecords(s), ui::kTitleError, Prompt::Icon::Warning);
}

} // namespace mb
