#pragma once

#include "core/web/WebExport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace mb {

// "导出网页纪念册…": what the web book holds. Title, school, class and year are the printed book's, remembered with
// it; the parts are remembered for the web book; the personal details start unchosen every time, since web pages
// get passed on; the password is never kept.
class WebBookDialog : public QDialog {
    Q_OBJECT
public:
    explicit WebBookDialog(const web::WebOptions& proposed, QWidget* parent = nullptr);

    web::WebOptions options() const;

    QLineEdit* titleEdit = nullptr;
    QLineEdit* schoolEdit = nullptr;
    QLineEdit* classEdit = nullptr;
    QSpinBox* year = nullptr;
    QCheckBox* introduction = nullptr;
    QCheckBox* teachers = nullptr;
    QCheckBox* classmates = nullptr;
    QCheckBox* campus = nullptr;
    QCheckBox* voice = nullptr;
    QCheckBox* video = nullptr;
    QCheckBox* phone = nullptr;
    QCheckBox* mobile = nullptr;
    QCheckBox* qq = nullptr;
    QCheckBox* email = nullptr;
    QCheckBox* address = nullptr;
    QCheckBox* birthday = nullptr;
    QCheckBox* protect = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* passwordAgain = nullptr;
    QLabel* passwordNote = nullptr;
    QPushButton* exportButton = nullptr;

    // Keeps the choices for the next time (never the details or the password); done when the dialog is accepted.
    void remember() const;
    void accept() override;

private:
    void updateState();
};

} // namespace mb
