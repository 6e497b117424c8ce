#include "core/edit/PhotoField.h"

#include <QFile>
#include <QFileInfo>

namespace mb {

Status readFileInChunks(const QString& path, const std::function<Status(QByteArrayView)>& append)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::CannotReadFile, {.path = path, .reason = file.errorString()});
    char buffer[kPhotoChunkSize];
    const qint64 length = file.size();
    qint64 done = 0;
    while (done < length) {
        const qint64 want = qMin<qint64>(kPhotoChunkSize, length - done);
        const qint64 got = file.read(buffer, want);
        if (got != want)
            return Status::error(Status::Code::ReadFailed, {.path = path, .reason = file.errorString()});
        if (Status s = append(QByteArrayView(buffer, got)); !s)
            return s;
        done += got;
    }
    return Status::ok();
}

PhotoWrite WritePhotoField(Field field, const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {PhotoWrite::Outcome::NotChosen, {}};
    if (info.size() == 0)
        return {PhotoWrite::Outcome::EmptyFile, {}};
    Status s = Status::ok();
    // A file that cannot be read is named now, and the row is saved without it.
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        s = Status::error(Status::Code::CannotReadFile, {.path = path, .reason = file.errorString()});
    if (s)
        s = field.setNull();
    // The file is read when the row is stored, inside the save's transaction, straight into the row: the photo
    // is stored whole with the row, or neither is.
    if (s) {
        s = field.appendChunks(info.size(),
                               [path](const ChunkSink& sink) { return readFileInChunks(path, sink); });
    }
    if (!s) {
        // Whole or not at all: the stored photo stays as it was.
        field.discardChunks();
        return {PhotoWrite::Outcome::Failed, s};
    }
    return {PhotoWrite::Outcome::Written, {}};
}

} // namespace mb
