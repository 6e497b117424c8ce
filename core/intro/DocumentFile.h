#pragma once

#include "core/storage/Status.h"

#include <QString>

class QTextDocument;

namespace mb {

// Largest file the editor imports; beyond it a file is refused rather than read into memory.
inline constexpr qint64 kMaxImportBytes = 64 * 1024 * 1024;

// Writes the document as RTF to path, atomically: on failure the old file stays as it was. A file marked
// read-only is not replaced. The file is the book's introduction: readable by its owner only.
Status saveRtfFile(const QTextDocument& document, const QString& path);

// Loads a file into document, replacing its content: an RTF document (whatever the file's name says) with its
// formatting, any other text file as plain text. On failure the document is left unchanged.
Status loadDocumentFile(const QString& path, QTextDocument* document);

} // namespace mb
