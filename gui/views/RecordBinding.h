#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace mb {

class Adodc;

// Connects controls to the columns of a data control's current row, for all record views alike.
//
// Showing: whenever the record set reports a new current row (a move, a refresh, add, save, cancel, delete),
// every bound control shows its column again; a date column shows as "yyyy-M-d", a null as empty text.
//
// Taking: every change of a control's text goes into the current row at once (an emptied control stores null).
// Carrying each change immediately, rather than when the control loses the focus, matters because the main
// window saves from a toolbar button or menu that never takes the focus: the typed text must already be in the
// row when Update runs. It also carries text set by code, such as an attached file's name; only the binding's own
// showing of a row is kept from flowing back.
class RecordBinding : public QObject {
    Q_OBJECT
public:
    // Shows the current row's photo again; it reads the photo (or its preview) itself, as it needs.
    using PhotoSink = std::function<void()>;

    explicit RecordBinding(Adodc* adodc, QObject* parent = nullptr);

    void bind(QLineEdit* edit, const QString& column);
    void bind(QPlainTextEdit* edit, const QString& column);
    // The bound value is the combo's text, so a value typed instead of an item is stored as typed.
    void bind(QComboBox* combo, const QString& column);
    // The photo column is only shown, never written through the binding: the sink is called with every other
    // control's showing of the row, after them.
    void bindPhoto(PhotoSink sink);

    // Shows the current row in every bound control.
    void refresh();

private:
    struct Binding {
        QPointer<QWidget> control;
        QString column;
        std::function<void(const QString&)> show;
    };

    void store(const QString& column, const QString& text);
    void showBounded(const QString& column, QWidget* control, bool bounded);
    QString displayText(const QString& column) const;

    Adodc* m_adodc;
    QList<Binding> m_bindings;
    PhotoSink m_photoSink;
    bool m_refreshing = false;
    // Columns whose value is too long to show whole: their controls show part of it and never write it back. The
    // value is whether the control was read-only before.
    QHash<QString, bool> m_bounded;
};

// The date display of a bound date column: four-digit year, month and day without leading zeros.
QString formatBoundDate(const QDate& date);

} // namespace mb
