#pragma once

#include <QSettings>

namespace mb {

// What the program remembers for the user between starts (the printed book's last choices, the main window's
// place): one INI file in the user's configuration folder, memorybook/memorybook.ini. Never the password.
inline QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("memorybook"),
                     QStringLiteral("memorybook"));
}

} // namespace mb
