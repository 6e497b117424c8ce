#pragma once

#include "gui/views/PersonView.h"

namespace mb {

// "同学资料": one classmate record at a time, table class.
class Form3 : public PersonView {
    Q_OBJECT
public:
    explicit Form3(AppState& state, QWidget* parent = nullptr);

    QLineEdit* Text14 = nullptr;
};

} // namespace mb
