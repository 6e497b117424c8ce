#pragma once

#include "core/book/BookOptions.h"

#include <functional>
#include <optional>

class QPagedPaintDevice;

namespace mb {

// The windows the printed book needs from the desktop: the dialog of its options and the printer with its preview.
// The Qt implementation shows them; tests answer with a fake.
class BookOutput {
public:
    virtual ~BookOutput() = default;
    // Asks what goes into the book, proposing these options; nothing when the user cancels.
    virtual std::optional<BookOptions> askOptions(const BookOptions& proposed, bool forPrinting) = 0;
    // Shows the print preview, painting the book with paint as often as the preview needs; prints when the user
    // asks to. False when the preview was closed without printing.
    virtual bool printWithPreview(const std::function<void(QPagedPaintDevice&)>& paint) = 0;
};

} // namespace mb
