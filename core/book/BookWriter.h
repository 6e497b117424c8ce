#pragma once

#include "core/book/BookOptions.h"
#include "core/book/BookSource.h"
#include "core/storage/Status.h"

#include <QString>

class QPagedPaintDevice;

namespace mb {

// How making the book ended.
struct [[nodiscard]] BookOutcome {
    Status status;          // why the book was not made
    bool cancelled = false; // stopped through the progress function; status then says so too
    int pages = 0;          // pages painted

    bool isOk() const { return status.isOk() && !cancelled; }
};

// Paints the whole book onto a paged device (a PDF writer, a printer, a print preview), setting the device's page
// size and margins from the options. Records are read from source one at a time. progress is told of every page
// of people, every campus corner and each other part; when it returns false painting stops.
BookOutcome printBook(BookSource& source, QPagedPaintDevice& device, const BookOptions& options,
                      const BookProgress& progress = {});

// Writes the book as a PDF file. The file appears only when the book is complete: a failed or cancelled export
// leaves no file behind and keeps a file that was there before exactly as it was.
BookOutcome exportBookPdf(BookSource& source, const QString& path, const BookOptions& options,
                          const BookProgress& progress = {});

} // namespace mb
