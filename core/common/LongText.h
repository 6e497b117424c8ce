#pragma once

#include <QString>

namespace mb {

// A text control lays a line out whole: one line of hundreds of thousands of characters (a memo can hold any
// length) takes it minutes. Such a text is shown bounded: every line cut after kMaxShownLine characters (the window
// adds a note saying so). The value in the book is never cut; a bounded text is only shown, never stored.
inline constexpr int kMaxShownLine = 4000;

struct ShownText {
    QString text;
    bool bounded = false; // some line was cut: the text shown is not the value
};

ShownText boundedForDisplay(const QString& value, int maxLine = kMaxShownLine);

} // namespace mb
