#pragma once

#include <QString>

namespace mb {

// "NUM" while NumLock is on, empty while off or where the window system cannot tell.
QString numLockText();

} // namespace mb
