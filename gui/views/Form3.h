#pragma once

#include "gui/views/RecordView.h"

namespace mb {

class EnterKeyChain;

// "同学资料": one classmate record at a time, table class.
class Form3 : public RecordView {
    Q_OBJECT
public:
    explicit Form3(AppState& state, QWidget* parent = nullptr);

    // Text1 to Text14, Combo1, Command1.
    QList<QWidget*> editableControls() const override;

    QLineEdit* Text1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text7 = nullptr;
    QLineEdit* Text8 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLineEdit* Text9 = nullptr;
    QLineEdit* Text10 = nullptr;
    QLineEdit* Text11 = nullptr;
    QPlainTextEdit* Text12 = nullptr;
    QPlainTextEdit* Text13 = nullptr;
    // Caption labels beside the fields, index 0 to 15 (object names "Label1_0" ...).
    QList<QLabel*> Label1;
    QLabel* Label2 = nullptr;

private:
    EnterKeyChain* m_enterChain = nullptr;
};

} // namespace mb
