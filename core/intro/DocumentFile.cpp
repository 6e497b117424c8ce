/*
 * Saves a QTextDocument as an RTF file and loads one from a file that holds RTF or plain text.
 * Saving refuses read-only files and folders up front, then writes through QSaveFile so the file
 * at the path is replaced only when the whole write commits. Loading reads at most
 * kMaxImportBytes, tells RTF by its content and otherwise decodes the bytes as plain text.
 */
#include "core/intro/DocumentFile.h"

#include "core/common/FileErrors.h"
#include "core/intro/PlainText.h"
#include "core/intro/RtfReader.h"
#include "core/intro/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>

namespace mb {

namespace {

bool isReadOnly(const QFileInfo& info)
{
    // The owner's write bit, not only access for the current user: an administrator must not silently
    // replace a file that its owner protected.
    return !info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner);
}

} // namespace

Status saveRtfFile(const QTextDocument& document, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // These checks come before opening so that the error names the real cause instead of a general
    // failure to save.
    if (info.exists() && info.isFile() && isReadOnly(info))
        return Status::error(Status::Code::SaveOntoReadOnly, {.path = shown});
    if (info.isDir())
        return Status::error(Status::Code::SaveOntoFolder, {.path = shown});

    QSaveFile file(path);
    // Unbuffered, so that a write that fails says why at once (errno).
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::error(Status::Code::CannotSave, {.path = shown}, writeFailureCause(file, errno));
    // The introduction is part of the book: for its owner only, like the rest of it.
    (void)file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray rtf = writeRtf(document);
    errno = 0;
    if (file.write(rtf) != rtf.size()) {
        const Status reason = writeFailureCause(file, errno);
        // Discards the partly written temporary file, leaving any existing file at the path as it
        // was.
        file.cancelWriting();
        return Status::error(Status::Code::CannotSave, {.path = shown}, reason);
    }
    errno = 0;
    // The commit is what puts the new content in place; if it fails, the earlier file stays.
    if (!file.commit())
        return Status::error(Status::Code::CannotSave, {.path = shown}, writeFailureCause(file, errno));
    return Status::ok();
}

Status loadDocumentFile(const QString& path, QTextDocument* document)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::CannotOpenFile, {.path = shown});
    if (file.size() > kMaxImportBytes)
        return Status::error(Status::Code::FileTooLarge, {.path = shown});
    // The file may grow after the size check, so one byte past the limit is read and the size is
    // checked again: with a limit of N, reading N+1 bytes means FileTooLarge.
    const QByteArray data = file.read(kMaxImportBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Status::error(Status::Code::CannotReadFile, {.path = shown, .reason = file.errorString()});
    if (data.size() > kMaxImportBytes)
        return Status::error(Status::Code::FileTooLarge, {.path = shown});

    if (looksLikeRtf(data)) {
        if (const Status read = readRtf(data, document); !read)
            return Status::error(Status::Code::CannotImport, {.path = shown}, read);
        return Status::ok();
    }
    // A file named .rtf whose content is not RTF is refused instead of being shown as raw text.
    if (path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive))
        return Status::error(Status::Code::CannotImport, {.path = shown}, Status::error(Status::Code::NotRtf));
    const Result<QString> text = decodePlainText(data);
    if (!text)
        return Status::error(Status::Code::CannotImport, {.path = shown}, text.status());
    // Undo is off while the text is set, so the load is not recorded as an undoable edit; the
    // caller's setting is put back afterwards.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->setPlainText(text.value());
    document->setUndoRedoEnabled(undo);
    return Status::ok();
}

} // namespace mb
