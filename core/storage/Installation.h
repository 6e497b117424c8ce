#pragma once

#include "core/storage/Status.h"

#include <QString>

namespace mb {

// Where the program finds the files it ships (the manual, the sample book) and where it keeps the book.
// Run from its build folder or any folder of its own, everything is in that folder. Installed as
// <prefix>/bin/memorybook beside <prefix>/share/memorybook, the shipped files are in the latter, and the book is
// kept in the user's data folder: a system folder is no place for a person's data, even when it can be written.
class Installation {
public:
    explicit Installation(const QString& programFolder);

    const QString& programFolder() const { return m_program; }
    bool isInstalled() const { return !m_installedShare.isEmpty(); }
    // The folder of the manual and of the sample book.
    const QString& sharedFolder() const { return isInstalled() ? m_installedShare : m_program; }

    // The folder to keep the book in: the program's own folder when the program is not installed and the folder
    // can be written; otherwise the user's data folder, made when it is missing.
    Result<QString> bookFolder(const QString& userDataFolder = defaultUserDataFolder()) const;

    // QStandardPaths' AppDataLocation: ~/.local/share/memorybook.
    static QString defaultUserDataFolder();

private:
    QString m_program;
    QString m_installedShare;
};

// The sample book's files, inside the shared folder.
QString sampleBookFolder(const QString& sharedFolder);

} // namespace mb
