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

// The folder classmates' page files are gathered from, often one a sync engine shares with their machines: kept
// under pages/gatherFolder. Empty when none was chosen.
inline QString pageGatherFolder()
{
    return userSettings().value(QStringLiteral("pages/gatherFolder")).toString();
}

// An empty folder forgets the choice.
inline void setPageGatherFolder(const QString& folder)
{
    QSettings settings = userSettings();
    if (folder.isEmpty())
        settings.remove(QStringLiteral("pages/gatherFolder"));
    else
        settings.setValue(QStringLiteral("pages/gatherFolder"), folder);
}

} // namespace mb
