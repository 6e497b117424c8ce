#pragma once

#include "core/book/BookOutput.h"

#include <QPdfWriter>
#include <QString>

#include <optional>

namespace mb {

// Answers the book's dialog with the proposed options, changed by `change`, or cancels it; the print preview
// paints into a PDF file (so a test can read what would be printed) and answers "print" or "close".
class FakeBookOutput : public BookOutput {
public:
    std::optional<BookOptions> askOptions(const BookOptions& proposed, bool forPrinting) override
    {
        asked = proposed;
        askedForPrinting = forPrinting;
        if (!accept)
            return std::nullopt;
        BookOptions chosen = proposed;
        if (change)
            change(chosen);
        return chosen;
    }

    bool printWithPreview(const std::function<void(QPagedPaintDevice&)>& paint) override
    {
        ++previews;
        QPdfWriter writer(previewFile);
        paint(writer);
        return print;
    }

    bool accept = true;
    std::function<void(BookOptions&)> change;
    bool print = true;
    QString previewFile; // where the preview's pages go
    std::optional<BookOptions> asked;
    bool askedForPrinting = false;
    int previews = 0;
};

} // namespace mb
