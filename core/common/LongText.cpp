/*
 * Makes a shortened copy of a text for display only when some line exceeds the limit. The first
 * pass only checks; the second builds the copy.
 */
#include "core/common/LongText.h"

namespace mb {

ShownText boundedForDisplay(const QString& value, int maxLine)
{
    // Cheap for ordinary memos: nothing is copied unless a line is too long.
    qsizetype start = 0;
    bool tooLong = false;
    // The <= makes the text after the last newline, even if empty, count as a line. start then
    // reaches size + 1, which ends the loop.
    while (start <= value.size()) {
        qsizetype end = value.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = value.size();
        if (end - start > maxLine) {
            tooLong = true;
            break;
        }
        start = end + 1;
    }
    if (!tooLong)
        return {value, false};

    QString shown;
    start = 0;
    while (start <= value.size()) {
        qsizetype end = value.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = value.size();
        if (start > 0)
            shown += QLatin1Char('\n');
        if (end - start > maxLine) {
            qsizetype cut = maxLine;
            // When the last unit kept would be a high surrogate, one fewer is kept. With maxLine
            // 4000, 3999 units are then shown.
            if (value.at(start + cut - 1).isHighSurrogate())
                --cut; // never half a character
            shown += QStringView(value).sliced(start, cut);
            shown += QStringLiteral("……");
        } else {
            shown += QStringView(value).sliced(start, end - start);
        }
        start = end + 1;
    }
    return {shown, true};
}

} // namespace mb
