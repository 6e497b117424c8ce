#pragma once

#include <QString>

namespace mb::ui {

// The program's name, where a window has no title of its own.
inline const QString kProgramName = QStringLiteral("同学录");

// Message box titles.
inline const QString kTitleNotice = QStringLiteral("提示");
inline const QString kTitleWarning = QStringLiteral("警告");
inline const QString kTitleError = QStringLiteral("错误");

} // namespace mb::ui
