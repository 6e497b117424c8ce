/*
 * Adds what the person views share on top of RecordView: the list of controls that editing
 * enables, the caption labels' buddies, a photo name taken from Text1, and the Enter-key chain.
 */
#include "gui/views/PersonView.h"

#include "gui/platform/Accessibility.h"
#include "gui/views/EnterKeyChain.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mb {

QList<QWidget*> PersonView::editableControls() const
{
    QList<QWidget*> controls{Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9, Text10, Text11, Text12, Text13};
    controls += m_extraFields;
    controls << Combo1 << Command1;
    return controls;
}

void PersonView::labelFields()
{
    const QList<QWidget*> fields{Text1, Combo1, Text2, Text3,  Text4,  Text5,  Text6,
                                 Text7, Text8,  Text9, Text10, Text11, Text12, Text13};
    // Pairs labels and fields by position and stops at the shorter list. The label at index 14,
    // one past the 14 fields, goes to the photo frame.
    for (qsizetype i = 0; i < fields.size() && i < Label1.size(); ++i)
        labelControl(Label1[i], fields[i]);
    if (Label1.size() > fields.size())
        Label1[fields.size()]->setBuddy(Picture1);
    // Keeps the frame's accessible name following the person's name as it is typed.
    connect(Text1, &QLineEdit::textChanged, this, &PersonView::updatePhotoName);
    updatePhotoName();
}

QString PersonView::photoSubject() const
{
    return Text1 ? Text1->text() : QString();
}

void PersonView::setEnterChain(const QList<QWidget*>& fields)
{
    // Replaces any earlier chain; on the first call the pointer is null and the delete does
    // nothing.
    delete m_enterChain;
    m_enterChain = new EnterKeyChain(fields, this);
}

} // namespace mb
