#pragma once

#include "core/book/BookOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace mb {

// "纪念册": the title, the parts to include, the page size and the classmates' layout of the printed book.
class BookDialog : public QDialog {
    Q_OBJECT
public:
    BookDialog(const BookOptions& proposed, bool forPrinting, QWidget* parent = nullptr);

    BookOptions options() const;

    QLineEdit* titleEdit = nullptr;
    QCheckBox* introduction = nullptr;
    QCheckBox* teachers = nullptr;
    QCheckBox* classmates = nullptr;
    QCheckBox* campus = nullptr;
    QCheckBox* index = nullptr;
    QComboBox* pageSize = nullptr;
    QComboBox* layout = nullptr;

private:
    BookOptions m_proposed;
};

} // namespace mb
