#include "gui/views/PersonView.h"

#include "gui/views/EnterKeyChain.h"

#include <QComboBox>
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

void PersonView::setEnterChain(const QList<QWidget*>& fields)
{
    delete m_enterChain;
    m_enterChain = new EnterKeyChain(fields, this);
}

} // namespace mb
