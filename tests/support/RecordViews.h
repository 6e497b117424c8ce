#pragma once
// The record view of a form by its number: 2 teachers, 3 classmates, anything else the campus corners.
#include "gui/views/Form2.h"
#include "gui/views/Form3.h"
#include "gui/views/Form4.h"

#include <memory>

inline std::unique_ptr<mb::RecordView> makeView(int number, mb::AppState& state)
{
    switch (number) {
    case 2:
        return std::make_unique<mb::Form2>(state);
    case 3:
        return std::make_unique<mb::Form3>(state);
    default:
        return std::make_unique<mb::Form4>(state);
    }
}
