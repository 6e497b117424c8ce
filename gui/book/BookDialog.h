#pragma once

#include "core/book/BookOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace mb {

class FileDialogs;

// "纪念册": the title, the cover, the parts to include, the page size and the classmates' layout of the printed book.
// What the user chose last is proposed again, from the user's settings (QSettings, INI format, user scope,
// "memorybook/memorybook", group "book"), over what the caller proposes.
class BookDialog : public QDialog {
    Q_OBJECT
public:
    // The cover picture is chosen through dialogs, which must outlive the dialog.
    BookDialog(const BookOptions& proposed, bool forPrinting, FileDialogs& dialogs, QWidget* parent = nullptr);

    BookOptions options() const;

    // Keeps the options shown for the next time; called when the dialog is accepted.
    void remember() const;

    QLineEdit* titleEdit = nullptr;
    QLineEdit* schoolEdit = nullptr;
    QLineEdit* classEdit = nullptr;
    QSpinBox* year = nullptr;
    QLineEdit* coverImage = nullptr;
    QPushButton* chooseCover = nullptr;
    QCheckBox* introduction = nullptr;
    QCheckBox* teachers = nullptr;
    QCheckBox* classmates = nullptr;
    QCheckBox* campus = nullptr;
    QCheckBox* index = nullptr;
    QComboBox* pageSize = nullptr;
    QComboBox* layout = nullptr;

    void accept() override;

private:
    void followTitle(const QString& title);

    BookOptions m_proposed;
    int m_askedYear = 0; // the year given in the box while the title names none
};

} // namespace mb
