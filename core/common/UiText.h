#pragma once

#include <QString>

namespace mb::ui {

// Message box titles.
inline const QString kTitleNotice = QStringLiteral("提示");
inline const QString kTitleWarning = QStringLiteral("警告");
inline const QString kTitleError = QStringLiteral("错误");

} // namespace mb::ui
