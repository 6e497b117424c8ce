#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace mb {

// What a book's title says about the class: "阳光中学2026届高三（2）班毕业纪念册" names the school 阳光中学, the class
// 高三（2）班 and the year 2026. A part the title does not name is empty (the year 0).
struct TitleFacts {
    QString school;
    QString className;
    int year = 0;
};
TitleFacts titleFacts(const QString& title);

// Positions (between 1 and size - 1) where a title may go on to a new line: between words, never inside one. Chinese
// has no spaces, so its words are found by ICU's dictionary; a character that ends a name (班, 届, 册 ...) stays with
// the word before it, and no line starts with closing punctuation or ends with opening punctuation.
QList<qsizetype> titleBreaks(const QString& title);

// Breaks that read best, at the end of a school's or a class's name, a year, or a space.
bool isNaturalBreak(const QString& title, qsizetype position);

// The title set in the fewest lines no wider than width (as measure gives widths), at most maxLines, and among those
// the lines of the most even length, preferring natural breaks. Each line is trimmed. Empty when the title cannot be
// set that way without breaking inside a word.
using MeasureText = std::function<double(QStringView)>;
QStringList titleLines(const QString& title, double width, const MeasureText& measure, int maxLines);

} // namespace mb
