#pragma once

#include "core/storage/Status.h"

#include <QFileDevice>

#include <cerrno>

namespace mb {

// Why a write failed: a full disk (or a file size limit, which a full disk looks like to the program) is named as
// such instead of Qt's generic text. `error` is errno read right after the failed call, so write through an
// unbuffered device.
inline Status writeFailureCause(const QFileDevice& file, int error)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return Status::error(Status::Code::DiskFull);
    return Status::error(Status::Code::SystemError, {.reason = file.errorString()});
}

} // namespace mb
