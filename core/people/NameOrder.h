#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

struct UCollator;

namespace mb {

// Names in Chinese pinyin order (张 after 王, 安 first), Latin letters without regard to case, numbers by value,
// through ICU's zh_CN collation, set up as QCollator sets it up. A name's first character is read as a surname:
// 曾国藩 sorts under Z (zeng, not ceng), 单 under S, 解 under X, by the readings the search knows (surnameReading()).
// ICU directly rather than QCollator: a sort key is then plain bytes written into one buffer, where QCollator makes an
// object per key, which costs most of the time of sorting 100,000 names.
class NameOrder {
public:
    NameOrder();
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // Negative, zero or positive, like QString::compare.
    int compare(QStringView a, QStringView b) const;
    bool lessThan(QStringView a, QStringView b) const { return compare(a, b) < 0; }

    // Appends the sort key of `name` to `out`, without its terminating zero: keys compare as byte strings (a key
    // that is the start of another comes first) the way their names compare.
    void appendKey(QStringView name, QByteArray& out) const;
    QByteArray key(QStringView name) const;

    // The positions of `names` in pinyin order; equal names keep the order given.
    QList<int> sorted(const QList<QString>& names) const;

    // Changes whenever a key could come out otherwise: with ICU's collator (its data or algorithm) and with this
    // class's own rules (the stand-ins). Keys kept in the book are made again under another version.
    qint64 version() const;

private:
    int collate(QStringView a, QStringView b) const;
    void appendPlainKey(QStringView name, QByteArray& out) const;

    UCollator* m_collator = nullptr;
    bool m_chinese = false; // zh_CN was there, not the root order
};

// NameOrder().version(), worked out once.
qint64 nameOrderVersion();

// The character whose place in pinyin order a name starting with `first` takes: one that everyday text reads the way
// the surname is read (增 for 曾, 善 for 单); a null character when the surname reads as ICU reads it.
QChar surnameStandIn(QChar first);

// Sorts positions by keys laid end to end in one buffer (keys[i] is bytes [offsets[i], offsets[i + 1])): returns the
// positions in order, equal keys in the order given, and for each place in that order its dense rank (equal keys,
// equal rank).
struct KeyOrder {
    QList<int> order;
    QList<int> rank;
};
KeyOrder sortByKeys(const QByteArray& keys, const QList<qsizetype>& offsets);

} // namespace mb
