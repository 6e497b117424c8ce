#pragma once

#include <QString>

namespace mb {

// The program's version: the one version of the project (project(VERSION) in CMakeLists.txt), which the package and
// the manual carry too.
QString programVersion();

// The name of the program's desktop entry without ".desktop" (its AppStream id too): the window system matches the
// windows to the entry by it.
QString desktopEntryName();

} // namespace mb
