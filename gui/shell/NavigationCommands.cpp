// The record menu's commands: first, previous, next, last on the view of the current record kind.
#include "gui/shell/MDIForm1.h"
#include "gui/views/RecordView.h"

namespace mb {

void MDIForm1::navigate(NavStep step)
{
    // No kind yet, or its view was closed: nothing to move.
    if (RecordView* v = currentView())
        v->moveRecord(step, m_services.prompt);
}

void MDIForm1::mnufirst_Click()
{
    navigate(NavStep::First);
}

void MDIForm1::mnupre_Click()
{
    navigate(NavStep::Previous);
}

void MDIForm1::mnunext_Click()
{
    navigate(NavStep::Next);
}

void MDIForm1::mnulast_Click()
{
    navigate(NavStep::Last);
}

} // namespace mb
