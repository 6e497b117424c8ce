#pragma once

#include "core/common/AppState.h"

#include <QMap>
#include <QObject>

namespace mb {

// Whether each record kind is being browsed or edited. The edit commands set it; the actions' enabled states and
// the question before a view closes are read from it, never from the views' controls.
class EditState : public QObject {
    Q_OBJECT
public:
    enum class Mode { Browsing, Editing };

    explicit EditState(QObject* parent = nullptr) : QObject(parent) {}

    Mode mode(RecordKind kind) const { return m_modes.value(kind, Mode::Browsing); }
    bool isEditing(RecordKind kind) const { return mode(kind) == Mode::Editing; }
    // The kind whose record is being added or modified; None while every kind is browsed. One record is edited at
    // a time.
    RecordKind editingKind() const;
    void setMode(RecordKind kind, Mode mode);

signals:
    void changed();

private:
    QMap<RecordKind, Mode> m_modes;
};

} // namespace mb
