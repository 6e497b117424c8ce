#pragma once

#include "gui/views/RecordView.h"

namespace mb {

// "校园一角": one campus-corner picture with its text at a time, table school.
class Form4 : public RecordView {
    Q_OBJECT
public:
    explicit Form4(AppState& state, QWidget* parent = nullptr);

    // Text1, Command1.
    QList<QWidget*> editableControls() const override;

    QPlainTextEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
};

} // namespace mb
