/*
 * Shows the book dialog modally and returns its options only when it is accepted. Printing goes
 * through a high-resolution printer in a print preview, which calls paint whenever it asks for
 * pages.
 */
#include "gui/book/QtBookOutput.h"

#include "gui/book/BookDialog.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace mb {

std::optional<BookOptions> QtBookOutput::askOptions(const BookOptions& proposed, bool forPrinting)
{
    BookDialog dialog(proposed, forPrinting, m_dialogs, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The options are read while the dialog still exists, after its accept() has already stored
    // them.
    return dialog.options();
}

bool QtBookOutput::printWithPreview(const std::function<void(QPagedPaintDevice&)>& paint)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, m_parent);
    preview.setWindowTitle(QStringLiteral("打印预览"));
    // paint is captured by reference, which holds because exec() runs before this function
    // returns.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter* target) { paint(*target); });
    return preview.exec() == QDialog::Accepted;
}

} // namespace mb
