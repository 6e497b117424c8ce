#include "core/common/Version.h"

// Generated from project(VERSION): only this file is compiled again when the version changes.
#include "memorybook_version.h"

namespace mb {

QString programVersion() { return QStringLiteral(MEMORYBOOK_VERSION); }

QString desktopEntryName() { return QStringLiteral(MEMORYBOOK_APP_ID); }

} // namespace mb
