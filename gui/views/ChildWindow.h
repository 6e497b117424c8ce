#pragma once

class QMdiSubWindow;
class QWidget;

namespace mb {

// The sub-window that holds the form inside the main window's area, or null when the form stands alone.
QMdiSubWindow* frameOf(const QWidget* form);

// Closes the form's window: inside the area the frame is the window, and closing only the form would leave an
// empty frame behind.
void closeWindowOf(QWidget* form);

} // namespace mb
