/*
 * Finds the sub-window that is the form's parent widget and closes it, or closes the form itself
 * when there is none.
 */
#include "gui/views/ChildWindow.h"

#include <QMdiSubWindow>

namespace mb {

QMdiSubWindow* frameOf(const QWidget* form)
{
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

void closeWindowOf(QWidget* form)
{
    if (QMdiSubWindow* frame = frameOf(form))
        frame->close();
    else if (form)
        form->close();
}

} // namespace mb
