#include "core/book/CoverTitle.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unicode/ubrk.h>

#include <limits>
#include <memory>
#include <vector>

namespace mb {

namespace {

// Characters that end a name or a count and belong to the word before them: 高三（2）班, 2026届, 纪念册.
bool endsAName(QChar c)
{
    static const QString suffixes = QStringLiteral("班级届册录集年");
    return suffixes.contains(c);
}

const QStringList& schoolEndings()
{
    static const QStringList endings{QStringLiteral("学校"), QStringLiteral("中学"), QStringLiteral("小学"),
                                     QStringLiteral("大学"), QStringLiteral("学院"), QStringLiteral("附中")};
    return endings;
}

// ICU's word boundaries of the text (its dictionary knows Chinese words); every position when ICU cannot say.
std::vector<bool> wordBoundaries(const QString& text)
{
    std::vector<bool> at(std::size_t(text.size() + 1), false);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> words(
        ubrk_open(UBRK_WORD, "zh", reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !words) {
        std::fill(at.begin(), at.end(), true);
        return at;
    }
    for (int32_t p = ubrk_first(words.get()); p != UBRK_DONE; p = ubrk_next(words.get()))
        at[std::size_t(p)] = true;
    return at;
}

} // namespace

TitleFacts titleFacts(const QString& title)
{
    TitleFacts facts;
    static const QRegularExpression yearPattern(QStringLiteral("(?<![0-9０-９])((?:19|20)[0-9]{2})(?![0-9０-９])"));
    if (const QRegularExpressionMatch m = yearPattern.match(title); m.hasMatch())
        facts.year = m.captured(1).toInt();

    qsizetype schoolEnd = -1;
    for (const QString& ending : schoolEndings()) {
        const qsizetype at = title.indexOf(ending);
        if (at >= 0 && (schoolEnd < 0 || at + ending.size() < schoolEnd))
            schoolEnd = at + ending.size();
    }
    // A school's name is what comes before its ending, without a year or spaces in front.
    static const QRegularExpression lead(QStringLiteral("^[\\s0-9０-９]*(?:届|年)?\\s*"));
    qsizetype classFrom = 0;
    if (schoolEnd > 0) {
        facts.school = title.left(schoolEnd);
        facts.school.remove(lead);
        facts.school = facts.school.trimmed();
        classFrom = schoolEnd;
    }
    const qsizetype classEnd = title.indexOf(u'班', classFrom);
    if (classEnd >= 0) {
        QString name = title.mid(classFrom, classEnd + 1 - classFrom);
        name.remove(lead);
        facts.className = name.trimmed();
    }
    return facts;
}

QList<qsizetype> titleBreaks(const QString& title)
{
    QList<qsizetype> out;
    if (title.size() < 2)
        return out;
    const std::vector<bool> words = wordBoundaries(title);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, title);
    for (qsizetype p = 1; p < title.size(); ++p) {
        lines.setPosition(p);
        if (!lines.isAtBoundary() || !words[std::size_t(p)])
            continue;
        if (endsAName(title.at(p)))
            continue;
        out << p;
    }
    return out;
}

bool isNaturalBreak(const QString& title, qsizetype position)
{
    if (position <= 0 || position >= title.size())
        return false;
    const QChar before = title.at(position - 1);
    if (before.isSpace() || title.at(position).isSpace() || before.isPunct())
        return true;
    if (before == u'班' || before == u'届' || before == u'级')
        return true;
    const QStringView head = QStringView(title).left(position);
    for (const QString& ending : schoolEndings()) {
        if (head.endsWith(ending))
            return true;
    }
    return false;
}

QStringList titleLines(const QString& title, double width, const MeasureText& measure, int maxLines)
{
    const QString text = title.simplified();
    if (text.isEmpty() || maxLines < 1)
        return {};
    QList<qsizetype> cuts{0};
    cuts << titleBreaks(text);
    cuts << text.size();
    const qsizetype n = cuts.size();

    // Fewest lines first, then the most even (the squared room left on each line), less a little for each natural
    // break: a shortest path over the places a line may end.
    struct Best {
        int lines = std::numeric_limits<int>::max();
        double cost = 0;
        qsizetype from = -1;
    };
    std::vector<Best> best(static_cast<std::size_t>(n));
    best[0] = {0, 0, -1};
    for (qsizetype j = 1; j < n; ++j) {
        for (qsizetype i = j - 1; i >= 0; --i) {
            if (best[std::size_t(i)].lines == std::numeric_limits<int>::max())
                continue;
            const QString line = text.mid(cuts[i], cuts[j] - cuts[i]).trimmed();
            const double w = measure(line);
            if (w > width)
                break; // a line that starts earlier is only wider
            const double room = (width - w) / width;
            double cost = best[std::size_t(i)].cost + 100 * room * room;
            if (j < n - 1 && isNaturalBreak(text, cuts[j]))
                cost -= 20;
            // On a tie the line that starts latest wins (it is met first): the upper lines are the longer ones.
            const int count = best[std::size_t(i)].lines + 1;
            Best& b = best[std::size_t(j)];
            if (count < b.lines || (count == b.lines && cost < b.cost))
                b = {count, cost, i};
        }
    }
    if (best[std::size_t(n - 1)].lines > maxLines)
        return {};
    QStringList out;
    for (qsizetype j = n - 1; j > 0; j = best[std::size_t(j)].from)
        out.prepend(text.mid(cuts[best[std::size_t(j)].from], cuts[j] - cuts[best[std::size_t(j)].from]).trimmed());
    return out;
}

} // namespace mb
