#include "core/common/LongText.h"

namespace mb {

ShownText boundedForDisplay(const QString& value, int maxLine)
{
    // Cheap for ordinary memos: nothing is copied unless a line is too long.
    qsizetype start = 0;
    bool tooLong = false;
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
            if (value.at(start + cut - 1).isHighSurrogate())
                --cut; // never half a character
            shown += QStringView(value).sliced(start, cut);
            shown += QStringLiteral("……");
        } else {
            shown += QStringView(value).sliced(start, end - start);
        }
        start = end + 1;
    }
    shown += QStringLiteral("\n\n（这一项共 %1 个字，有的行太长，每行只显示前 %2 个字。全文完整地保存在同学录中，但不能在这里修改。）")
                 .arg(value.size())
                 .arg(maxLine);
    return {shown, true};
}

} // namespace mb
