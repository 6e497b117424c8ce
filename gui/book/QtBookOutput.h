#pragma once

#include "core/book/BookOutput.h"

class QWidget;

namespace mb {

// The book's dialog and Qt's print preview, shown over the parent window.
class QtBookOutput : public BookOutput {
public:
    explicit QtBookOutput(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    std::optional<BookOptions> askOptions(const BookOptions& proposed, bool forPrinting) override;
    bool printWithPreview(const std::function<void(QPagedPaintDevice&)>& paint) override;

private:
    QWidget* m_parent = nullptr;
};

} // namespace mb
