#pragma once

#include "TestFiles.h"

#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"

#include <QDir>
#include <QString>

// A book with something in each of its parts, in `folder`: one teacher, a voice and a video message, an
// introduction; every part names the teacher, so two such books tell apart.
inline bool makeSmallBook(const QString& folder, const QString& teacher)
{
    const mb::AppPaths paths(folder);
    if (!QDir().mkpath(folder) || !mb::bootstrapStorage(paths, mb::defaultDatabasePassword()))
        return false;
    mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
    if (!db || !db->exec(QStringLiteral("INSERT INTO teacher (\"姓名\") VALUES ('%1')").arg(teacher)))
        return false;
    return writeBytes(paths.musicFolder() + QStringLiteral("/voice.wav"),
                      "RIFF " + teacher.toUtf8() + QByteArray(70000, 'v')) &&
           writeBytes(paths.videoFolder() + QStringLiteral("/clip.avi"), "RIFF AVI " + QByteArray(3000, 'a')) &&
           writeBytes(paths.introduction(), "简介：" + teacher.toUtf8());
}
