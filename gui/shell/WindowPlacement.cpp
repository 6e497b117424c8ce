/*
 * Keeps the main window's geometry as bytes under one key of the user's settings and puts it back
 * at the next start. An empty stored value leaves the window as it was built.
 */
#include "gui/shell/WindowPlacement.h"

#include "gui/platform/UserSettings.h"

#include <QMainWindow>

namespace mb {

namespace {

const QString kKey = QStringLiteral("window/geometry");

} // namespace

void restoreWindowPlacement(QMainWindow& window)
{
    const QByteArray kept = userSettings().value(kKey).toByteArray();
    if (!kept.isEmpty())
        (void)window.restoreGeometry(kept);
}

void saveWindowPlacement(const QMainWindow& window)
{
    QSettings settings = userSettings();
    settings.setValue(kKey, window.saveGeometry());
}

} // namespace mb
