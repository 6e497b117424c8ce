#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace mb {

// Enter in a field of the chain moves the focus to the next field. The key is not consumed: the field still
// receives it (a combo box keeps its text). The last field of the chain gets no Enter handling of its own.
class EnterKeyChain : public QObject {
    Q_OBJECT
public:
    EnterKeyChain(const QList<QWidget*>& fields, QObject* parent = nullptr);

    const QList<QPointer<QWidget>>& fields() const { return m_fields; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* nextAfter(QObject* watched) const;

    QList<QPointer<QWidget>> m_fields;
};

} // namespace mb
