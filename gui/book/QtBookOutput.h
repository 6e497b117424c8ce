#pragma once

#include "core/book/BookOutput.h"

class QWidget;

namespace mb {

class FileDialogs;

// The book's dialog (its cover picture chosen through dialogs) and Qt's print preview, shown over the parent window.
class QtBookOutput : public BookOutput {
public:
    QtBookOutput(FileDialogs& dialogs, QWidget* parent = nullptr) : m_dialogs(dialogs), m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    std::optional<BookOptions> askOptions(const BookOptions& proposed, bool forPrinting) override;
    bool printWithPreview(const std::function<void(QPagedPaintDevice&)>& paint) override;

private:
    FileDialogs& m_dialogs;
    QWidget* m_parent = nullptr;
};

} // namespace mb
