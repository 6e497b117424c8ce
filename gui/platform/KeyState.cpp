#include "gui/platform/KeyState.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace mb {

QString numLockText()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return {};
    unsigned int indicators = 0;
    if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &indicators) != 0)
        return {};
    // NumLock is the second keyboard LED on X servers.
    return (indicators & 0x2u) ? QStringLiteral("NUM") : QString();
}

} // namespace mb
