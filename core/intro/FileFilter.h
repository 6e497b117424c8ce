#pragma once

#include <QString>

namespace mb {

// Turns a common-dialog filter ("Text (*.txt)|*.txt|Pictures|*.bmp;*.jpg") into Qt's form
// ("Text (*.txt);;Pictures (*.bmp *.jpg)"). A description that already ends with its patterns in parentheses is
// kept as it is; otherwise the patterns are added in parentheses. A description without patterns is dropped.
QString qtFileFilter(const QString& commonDialogFilter);

} // namespace mb
