/*
 * Derives each of the application's data paths from one folder, which the constructor cleans once.
 * Every accessor then joins that folder, one slash and a fixed name.
 */
#pragma once

#include <QDir>
#include <QString>

namespace mb {

// Every data path is the application folder followed by a fixed name.
class AppPaths {
public:
    // cleanPath removes a trailing slash and "." or ".." parts, so "/data/book/" gives
    // "/data/book/system.dat".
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

} // namespace mb
