#pragma once

#include <QDir>
#include <QString>

namespace mb {

// Every data path is the application folder followed by a fixed name.
class AppPaths {
public:
    explicit AppPaths(QString folder) : m_folder(QDir::cleanPath(std::move(folder))) {}

    const QString& folder() const { return m_folder; }
    QString flagFile() const { return file(u"system.dat"); }
    QString database() const { return file(u"gm.mdb"); }
    QString musicFolder() const { return file(u"music"); }
    QString videoFolder() const { return file(u"vidio"); }
    QString introduction() const { return file(u"sys.txt"); }
    QString manual() const { return file(u"gmhelp.chm"); }

private:
    QString file(const char16_t* name) const { return m_folder + QLatin1Char('/') + QString::fromUtf16(name); }
    QString m_folder;
};

// The password the book is encrypted with when none is set. Never logged or shown.
QString defaultDatabasePassword();

// The password set in the environment variable MEMORYBOOK_DB_PASSWORD, or the default when it is empty or absent.
// Removes the variable, so that no program started from this one (the manual's viewer, a media helper) inherits
// it: call it once, first thing at start, and hand the result to whatever opens the book.
QString takeDatabasePassword();

} // namespace mb
