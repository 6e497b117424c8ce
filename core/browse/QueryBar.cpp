/*
 * Turns the query bar's boxes into a search over one table, with spaces trimmed from every value.
 */
#include "core/browse/QueryBar.h"

namespace mb {

QString trimSpaces(const QString& text)
{
    // Only U+0020 counts: "  Li " becomes "Li", while tabs and other blanks stay.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

Query buildSearchQuery(const QString& table, const SearchBoxes& boxes)
{
    QList<Query::Condition> conditions{{QStringLiteral("姓名"), trimSpaces(boxes.name)}};
    const std::pair<QString, const QString*> optional[] = {{QStringLiteral("生日"), &boxes.birthday},
                                                           {QStringLiteral("QQ"), &boxes.qq},
                                                           {QStringLiteral("电话"), &boxes.telephone},
                                                           {QStringLiteral("手机"), &boxes.mobile}};
    for (const auto& [column, text] : optional) {
        // Emptiness is tested before trimming, so a box holding only spaces still adds a
        // condition, with empty text.
        if (!text->isEmpty())
            conditions.push_back({column, trimSpaces(*text)});
    }
    return Query(table, conditions);
}

} // namespace mb
