#pragma once

#include <QString>

namespace mb {

// Names the record view that the main window's commands act on; the value is the number in the view's name.
enum class RecordKind : qint16 { None = 0, Teacher = 2, Classmate = 3, Campus = 4 };

// Application-wide state shared by the main window and its views.
struct AppState {
    RecordKind recordKind = RecordKind::None;
};

} // namespace mb
