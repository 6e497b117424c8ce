#pragma once

#include "gui/views/PersonView.h"

namespace mb {

// "恩师资料": one teacher record at a time, table teacher.
class Form2 : public PersonView {
    Q_OBJECT
public:
    explicit Form2(AppState& state, QWidget* parent = nullptr);
};

} // namespace mb
