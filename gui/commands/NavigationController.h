#pragma once

#include "core/browse/Navigation.h"
#include "core/browse/QueryBar.h"
#include "gui/commands/CommandContext.h"

#include <QObject>

namespace mb {

class ViewsController;

// Tells the user what a move between records met: an end of the records, or a pending row the book refused.
void tellMoveOutcome(Prompt& prompt, const NavOutcome& outcome);

// The record menu's moves and the query bar's search on the view of the current record kind.
class NavigationController : public QObject {
    Q_OBJECT
public:
    NavigationController(const CommandContext& context, ViewsController& views, QObject* parent);

    QAction* mnufirst = nullptr;
    QAction* mnupre = nullptr;
    QAction* mnunext = nullptr;
    QAction* mnulast = nullptr;

    void first() { navigate(NavStep::First); }
    void previous() { navigate(NavStep::Previous); }
    void next() { navigate(NavStep::Next); }
    void last() { navigate(NavStep::Last); }
    // 查询: narrows the current teacher or classmate view to the boxes' conditions.
    void search(const SearchBoxes& boxes);
    // 全部记录: every record of the current view's table again.
    void showAllRecords();

private:
    void navigate(NavStep step);

    CommandContext m_context;
    ViewsController& m_views;
};

} // namespace mb
