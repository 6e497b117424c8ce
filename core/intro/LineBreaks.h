#pragma once

#include <QString>

namespace mb {

// Text laid out at word boundaries looks ahead from every line to the next place a line may break; through a run
// with no such place (a pasted hash, a line of letters) that look-ahead makes the layout quadratic: 300,000 letters
// take seconds, a million minutes. Past this length a run is better broken anywhere.
inline constexpr qsizetype kLongestWordWrappedRun = 5000;

// The length of the longest stretch of text in which a line may not break.
qsizetype longestUnbreakableRun(const QString& text);

} // namespace mb
