#pragma once

#include "core/storage/Status.h"

#include <QByteArrayView>
#include <QString>

namespace mb {

// Decodes a plain text file: by its byte order mark when it has one, else as UTF-8, or as GB18030 when it is not
// valid UTF-8. Line ends become '\n'. Fails for data that is not text (NUL bytes without a UTF-16/32 mark).
Result<QString> decodePlainText(QByteArrayView data);

} // namespace mb
