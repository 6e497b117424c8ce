/*
 * Moves the focus along a list of fields when Enter is pressed. The constructor keeps guarded
 * pointers to every field, but filters only the fields before the last, plus the line edit of an
 * editable combo box. eventFilter asks nextAfter for the field that follows the watched object and
 * focuses it.
 */
#include "gui/views/EnterKeyChain.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace mb {

EnterKeyChain::EnterKeyChain(const QList<QWidget*>& fields, QObject* parent) : QObject(parent)
{
    for (QWidget* field : fields)
        m_fields.append(field);
    // The loop stops one short of the end, so the last field gets no filter.
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        fields[i]->installEventFilter(this);
        // An editable combo box hands its keys to its line edit.
        if (auto* combo = qobject_cast<QComboBox*>(fields[i]); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }
}

QWidget* EnterKeyChain::nextAfter(QObject* watched) const
{
    for (qsizetype i = 0; i + 1 < m_fields.size(); ++i) {
        QWidget* field = m_fields[i];
        // A field destroyed since the chain was built is skipped.
        if (!field)
            continue;
        auto* combo = qobject_cast<QComboBox*>(field);
        if (watched == field || (combo && watched == combo->lineEdit()))
            return m_fields[i + 1];
    }
    return nullptr;
}

bool EnterKeyChain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Character code 13: Enter or keypad Enter, also with Shift; Ctrl+Enter is a line feed, not 13.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Shift is allowed; Ctrl, Alt or Meta with Enter leaves the focus where it is.
        if (enter && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            if (QWidget* next = nextAfter(watched))
                next->setFocus(Qt::OtherFocusReason);
        }
    }
    // Always false, so the field still handles the key itself.
    return false;
}

} // namespace mb
