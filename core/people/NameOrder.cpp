#include "core/people/NameOrder.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace mb {

NameOrder::NameOrder() : m_collator(QLocale(QLocale::Chinese, QLocale::China))
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // "张3" before "张12", as people count.
    m_collator.setNumericMode(true);
}

QList<int> NameOrder::sorted(const QList<QString>& names) const
{
    // One sort key per name: a collator comparison costs far more than comparing two keys.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        keys.push_back(m_collator.sortKey(name));
    QList<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0; });
    return order;
}

} // namespace mb
