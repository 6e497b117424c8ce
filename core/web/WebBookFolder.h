#pragma once

#include <QString>

namespace mb::web {

// What every page the exporter writes carries in its head (WebExport.cpp), so that a later export knows its own
// folder.
inline constexpr char kGeneratorMeta[] = "<meta name=\"generator\" content=\"memorybook\">";

// Whether the folder holds a web book this program wrote: only such a folder is offered to be replaced.
bool isWebBookFolder(const QString& folder);

} // namespace mb::web
