#pragma once

#include "gui/views/RecordView.h"

namespace mb {

class EnterKeyChain;

// What the teacher and classmate views share: the person's fields Text1 to Text13 with the sex combo, their caption
// labels and title, and the Enter key moving from field to field. Each view lays them out and binds its columns.
class PersonView : public RecordView {
    Q_OBJECT
public:
    // Text1 to Text13, the view's own extra fields, Combo1, Command1.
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
    QLineEdit* Text9 = nullptr;
    QLineEdit* Text10 = nullptr;
    QLineEdit* Text11 = nullptr;
    QPlainTextEdit* Text12 = nullptr;
    QPlainTextEdit* Text13 = nullptr;
    // Caption labels beside the fields (object names "Label1_0" ...).
    QList<QLabel*> Label1;
    QLabel* Label2 = nullptr;

protected:
    using RecordView::RecordView;

    // Fields of this view beyond Text13, edited after it.
    void addExtraFields(const QList<QWidget*>& fields) { m_extraFields += fields; }
    // Enter moves through these fields in this order.
    void setEnterChain(const QList<QWidget*>& fields);
    // Each of Label1_0 to Label1_13 labels its field (Text1, Combo1, Text2 ... Text13) and Label1_14 the photo
    // frame, whose name then follows the person's name.
    void labelFields();
    QString photoSubject() const override;

private:
    QList<QWidget*> m_extraFields;
    EnterKeyChain* m_enterChain = nullptr;
};

} // namespace mb
