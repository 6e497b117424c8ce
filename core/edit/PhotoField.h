#pragma once

#include "core/common/ServiceInterfaces.h"
#include "core/storage/Recordset.h"
#include "core/storage/Status.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace mb {

inline constexpr int kPhotoChunkSize = 1024;

// Reads a file from its first byte and hands it on in chunks of kPhotoChunkSize bytes and one final short chunk.
// Only one chunk is held in memory.
Status readFileInChunks(const QString& path, const std::function<Status(QByteArrayView)>& append);

struct PhotoWrite {
    enum class Outcome {
        Written,   // the column takes the file's bytes when the row is stored (the save says whether it was)
        NotChosen, // empty path or no such file: nothing shown, nothing changed
        EmptyFile, // the user was told; nothing changed
        Failed,    // reading or storing failed; the old photo stays and status says why
    };
    Outcome outcome;
    Status status;
};

// Puts the bytes of the file at path into the photo column of the current row: the next update reads the file in
// chunks of kPhotoChunkSize and writes it straight into the row, in the save's transaction.
PhotoWrite WritePhotoField(Field field, const QString& path, Prompt& prompt);

// The text shown for an empty photo file.
QString emptyPhotoMessage(const QString& path);

} // namespace mb
