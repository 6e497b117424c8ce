#pragma once

#include <QCollator>
#include <QList>
#include <QString>

namespace mb {

// Names in Chinese pinyin order (张 after 王, 安 first), Latin letters without regard to case, through ICU's zh_CN
// collation. For many names, sort by keys() made once rather than by compare().
class NameOrder {
public:
    NameOrder();

    // Negative, zero or positive, like QString::compare.
    int compare(const QString& a, const QString& b) const { return m_collator.compare(a, b); }
    bool lessThan(const QString& a, const QString& b) const { return compare(a, b) < 0; }

    QCollatorSortKey key(const QString& name) const { return m_collator.sortKey(name); }

    // The positions of `names` in pinyin order; equal names keep the order given.
    QList<int> sorted(const QList<QString>& names) const;

private:
    QCollator m_collator;
};

} // namespace mb
