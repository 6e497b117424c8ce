#pragma once

#include <QString>

class QFileDialog;
class QFrame;
class QLabel;
class QWidget;

namespace mb {

// What a screen reader says for a control comes from its accessible name; these give each control the words a
// sighted person reads beside it.

// A caption as a name: without the accelerator's "&" and without a trailing colon (full-width or not).
QString nameFromCaption(const QString& caption);

// The label beside a control: it becomes the control's buddy, which assistive technology reads as "labelled by",
// and its caption the control's name.
void labelControl(QLabel* label, QWidget* control);

// A control with no label beside it, named as a person would call it. A combo box is described so as well (its
// name on Linux is its current text), and its own text field, when editable, named so, not read as a bare "edit text".
void nameControl(QWidget* control, const QString& caption);

// Qt's own file dialog leaves its folder and file type boxes without their labels: they are given them.
void labelFileDialog(QFileDialog* dialog);

// A frame that takes the keyboard focus draws no focus mark of its own: while it has the focus, its border is
// drawn as a plain line in the highlight colour, as wide as its usual border; it goes back when the focus leaves.
void showFocusOn(QFrame* frame);

} // namespace mb
