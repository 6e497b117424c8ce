#pragma once

#include <QFileDevice>
#include <QString>

#include <cerrno>

namespace mb {

// Why a write failed, for a person: a full disk (or a file size limit, which a full disk looks like to the program)
// is named as such instead of Qt's generic text. `error` is errno read right after the failed call, so write
// through an unbuffered device.
inline QString writeFailureReason(const QFileDevice& file, int error)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return QStringLiteral("磁盘已满");
    return file.errorString();
}

} // namespace mb
