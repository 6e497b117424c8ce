#include "core/book/BookOptions.h"

#include "core/book/CoverTitle.h"
#include "core/people/NameOrder.h"

#include <QDate>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace mb {

QString defaultBookTitle(const QTextDocument& introduction)
{
    for (QTextBlock block = introduction.begin(); block.isValid(); block = block.next()) {
        // A paragraph may hold line breaks of its own (Shift+Enter in the editor).
        const QStringList lines = block.text().split(QChar::LineSeparator);
        for (const QString& line : lines) {
            const QString title = line.simplified();
            if (!title.isEmpty())
                return title;
        }
    }
    return QStringLiteral("毕业纪念册");
}

int coverYear(const QString& title, int optionsYear)
{
    if (const int named = titleFacts(title).year; named > 0)
        return named;
    return optionsYear > 0 ? optionsYear : QDate::currentDate().year();
}

IndexOrder pinyinOrder()
{
    // Shared by the copies of the function; a collator is costly to make.
    auto order = std::make_shared<NameOrder>();
    return [order](const QString& a, const QString& b) { return order->lessThan(a, b); };
}

} // namespace mb
