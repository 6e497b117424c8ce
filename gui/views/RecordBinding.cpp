/*
 * Binds edit controls to columns of the data control's record set in both directions. Each bind
 * keeps a show function for its column and connects the control's change signal to store. refresh
 * runs on every currentChanged: it fills each live control from displayText, then calls the photo
 * sink. m_refreshing stays set throughout, so the text changes refresh causes are not written
 * back. m_bounded marks columns shown only in part, which store also skips.
 */
#include "gui/views/RecordBinding.h"

#include "core/common/LongText.h"
#include "core/storage/Adodc.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/Recordset.h"
#include "gui/text/Messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

namespace mb {

QString formatBoundDate(const QDate& date)
{
    return typedDate(date);
}

RecordBinding::RecordBinding(Adodc* adodc, QObject* parent) : QObject(parent), m_adodc(adodc)
{
    connect(m_adodc->recordset(), &Recordset::currentChanged, this, &RecordBinding::refresh);
}

void RecordBinding::bind(QLineEdit* edit, const QString& column)
{
    m_bindings.append({edit, column, [this, edit, column](const QString& text) {
                           // Values longer than kMaxShownLine characters keep their first
                           // kMaxShownLine characters plus "……".
                           ShownText shown{text, text.size() > kMaxShownLine};
                           if (shown.bounded)
                               shown.text = text.left(kMaxShownLine) + QStringLiteral("……");
                           // The bounded state is settled before the text is set, so the control
                           // is read-only while it holds the cut text.
                           showBounded(column, edit, shown.bounded);
                           // Comparing first avoids a needless textChanged and keeps the cursor
                           // where it is when nothing differs.
                           if (edit->text() != shown.text) {
                               edit->setText(shown.text);
                               // A value longer than the box shows its start, where it is read from.
                               edit->setCursorPosition(0);
                           }
                       }});
    connect(edit, &QLineEdit::textChanged, this, [this, column](const QString& text) { store(column, text); });
}

void RecordBinding::bind(QPlainTextEdit* edit, const QString& column)
{
    m_bindings.append({edit, column, [this, edit, column](const QString& text) {
                           const ShownText shown = mb::text::boundedForDisplay(text);
                           showBounded(column, edit, shown.bounded);
                           if (edit->toPlainText() != shown.text)
                               edit->setPlainText(shown.text);
                       }});
    // This signal carries no text, so the control is read here.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, column] { store(column, edit->toPlainText()); });
}

void RecordBinding::showBounded(const QString& column, QWidget* control, bool bounded)
{
    // A bounded text is only shown: the control cannot change it, and its text never reaches the row. The control
    // gets back its own read-only state with the next value that fits.
    if (bounded == m_bounded.contains(column))
        return;
    auto* line = qobject_cast<QLineEdit*>(control);
    auto* memo = qobject_cast<QPlainTextEdit*>(control);
    if (bounded) {
        // Any other control type is saved as not read-only.
        m_bounded.insert(column, line ? line->isReadOnly() : memo && memo->isReadOnly());
    }
    const bool readOnly = bounded || m_bounded.value(column);
    if (!bounded)
        m_bounded.remove(column);
    if (line)
        line->setReadOnly(readOnly);
    else if (memo)
        memo->setReadOnly(readOnly);
}

void RecordBinding::bind(QComboBox* combo, const QString& column)
{
    m_bindings.append({combo, column, [combo](const QString& text) {
                           // findText matches exactly and case-sensitively by default.
                           const int item = combo->findText(text);
                           if (item >= 0) {
                               combo->setCurrentIndex(item);
                           } else {
                               // No item matches, so the selection is cleared and the value goes
                               // into the edit field as typed text, shown as it is.
                               combo->setCurrentIndex(-1);
                               combo->setEditText(text);
                           }
                       }});
    connect(combo, &QComboBox::editTextChanged, this, [this, column](const QString& text) { store(column, text); });
}

void RecordBinding::bindPhoto(PhotoSink sink)
{
    m_photoSink = std::move(sink);
}

void RecordBinding::store(const QString& column, const QString& text)
{
    // Skips values shown by refresh and the cut text of bounded columns.
    if (m_refreshing || m_bounded.contains(column))
        return;
    Recordset* rs = m_adodc->recordset();
    const int index = rs->columnIndex(column);
    // An unknown column or no current row drops the text.
    if (index < 0 || !rs->hasCurrentRow())
        return;
    // Nothing to report here: without a current row there is nowhere to put the text, and a value the table
    // refuses is reported when the row is saved.
    const Status status = text.isEmpty() ? rs->setNull(index) : rs->setValue(index, text);
    Q_UNUSED(status);
}

QString RecordBinding::displayText(const QString& column) const
{
    const Recordset* rs = m_adodc->recordset();
    const int index = rs->columnIndex(column);
    if (index < 0 || !rs->hasCurrentRow())
        return {};
    const Result<QVariant> result = rs->value(index);
    if (!result || result.value().isNull())
        return {};
    const QVariant& value = result.value();
    // Only QDate values get the date format; every other type uses QVariant::toString.
    if (value.metaType().id() == QMetaType::QDate)
        return formatBoundDate(value.toDate());
    return value.toString();
}

void RecordBinding::refresh()
{
    // Restores the earlier value on exit, even for a nested refresh.
    const QScopedValueRollback<bool> guard(m_refreshing, true);
    for (const Binding& binding : std::as_const(m_bindings)) {
        // A destroyed control's QPointer is null, and its binding is skipped.
        if (binding.control)
            binding.show(displayText(binding.column));
    }
    // The sink runs after the controls, so what it reads from them, such as the name field, is
    // already the new row's.
    if (m_photoSink)
        m_photoSink();
}

} // namespace mb
