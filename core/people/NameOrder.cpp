#include "core/people/NameOrder.h"

#include "core/people/PinyinKeys.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace mb {

namespace {

// Raise when the rules below (the stand-ins, how a key is put together) change.
constexpr qint64 kOwnRules = 1;

// For each surname reading, a common character read only that way, which zh_CN collation puts among that reading's
// characters (in the same tone where one exists). A test checks that every surname the search reads has one here.
struct StandIn {
    const char* reading;
    char16_t character;
};
constexpr StandIn kStandIns[] = {
    {"shan", u'善'}, {"zeng", u'增'}, {"yue", u'月'},  {"xie", u'卸'},  {"qiu", u'求'},  {"zha", u'渣'},
    {"ou", u'鸥'},   {"piao", u'瓢'}, {"ge", u'舸'},   {"miao", u'妙'}, {"qin", u'琴'},  {"shao", u'绍'},
    {"zhai", u'宅'}, {"yu", u'玉'},   {"bu", u'补'},   {"chong", u'虫'},
};

// The name as it is ordered: its first character replaced by its stand-in, or an empty string when it has none.
QString orderedForm(QStringView name)
{
    if (name.isEmpty())
        return {};
    const QChar standIn = surnameStandIn(name.front());
    if (standIn.isNull())
        return {};
    QString form = name.toString();
    form[0] = standIn;
    return form;
}

} // namespace

QChar surnameStandIn(QChar first)
{
    // Most names start with a character that is not in the table: one look at it, no string work.
    const QByteArray reading = surnameReading(first);
    if (reading.isEmpty())
        return {};
    for (const StandIn& s : kStandIns) {
        if (reading == s.reading)
            return QChar(s.character);
    }
    return {};
}

NameOrder::NameOrder()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open("zh_CN", &status);
    m_chinese = U_SUCCESS(status) && m_collator;
    if (!m_chinese) {
        if (m_collator)
            ucol_close(m_collator);
        // Without ICU's data the root order still sorts: by code point for Han, which is at least stable.
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status);
    }
    if (!m_collator)
        return;
    status = U_ZERO_ERROR;
    ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // Secondary strength: Latin case is no difference ("Anna" and "anna" are equal and keep their order).
    ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    // "张3" before "张12", as people count.
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

qint64 NameOrder::version() const
{
    // ICU's version of the collator, which covers its data, its algorithm and the tailoring, in the low 32 bits;
    // whether the Chinese order was there and this class's rules above them.
    quint32 icu = 0;
    if (m_collator) {
        UVersionInfo info{};
        ucol_getVersion(m_collator, info);
        icu = quint32(info[0]) << 24 | quint32(info[1]) << 16 | quint32(info[2]) << 8 | quint32(info[3]);
    }
    return kOwnRules << 33 | qint64(m_chinese ? 1 : 0) << 32 | qint64(icu);
}

qint64 nameOrderVersion()
{
    static const qint64 version = NameOrder().version();
    return version;
}

NameOrder::~NameOrder()
{
    if (m_collator)
        ucol_close(m_collator);
}

int NameOrder::compare(QStringView a, QStringView b) const
{
    // As the keys compare: by the ordered forms, then a name read as written before one read through a stand-in,
    // then two read through stand-ins by what they are (曾 and 增 both read zeng, but are not the same name).
    const QString orderedA = orderedForm(a);
    const QString orderedB = orderedForm(b);
    if (orderedA.isEmpty() && orderedB.isEmpty())
        return collate(a, b);
    const QStringView formA = orderedA.isEmpty() ? a : QStringView(orderedA);
    const QStringView formB = orderedB.isEmpty() ? b : QStringView(orderedB);
    if (const int c = collate(formA, formB))
        return c;
    if (orderedA.isEmpty() != orderedB.isEmpty())
        return orderedA.isEmpty() ? -1 : 1;
    return collate(a, b);
}

int NameOrder::collate(QStringView a, QStringView b) const
{
    if (!m_collator)
        return a.compare(b);
    switch (ucol_strcoll(m_collator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                         reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()))) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

void NameOrder::appendKey(QStringView name, QByteArray& out) const
{
    // A name read through a stand-in: the ordered form's key, a zero byte (a collation key holds none, so whatever
    // follows the ordered form's key sorts after a name that ends there), then the name's own key.
    if (const QString ordered = orderedForm(name); !ordered.isEmpty()) {
        appendPlainKey(ordered, out);
        out.append('\0');
        appendPlainKey(name, out);
        return;
    }
    appendPlainKey(name, out);
}

void NameOrder::appendPlainKey(QStringView name, QByteArray& out) const
{
    if (!m_collator) {
        out.append(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        return;
    }
    const auto* text = reinterpret_cast<const UChar*>(name.utf16());
    const qsizetype start = out.size();
    // Most names' keys fit in a few dozen bytes: one call, and a second only for a longer one.
    qsizetype room = 64 + 8 * name.size();
    for (;;) {
        out.resize(start + room);
        const int32_t length = ucol_getSortKey(m_collator, text, int32_t(name.size()),
                                               reinterpret_cast<uint8_t*>(out.data() + start), int32_t(room));
        if (length <= room) {
            out.resize(start + qMax(0, length - 1)); // without the terminating zero
            return;
        }
        room = length;
    }
}

QByteArray NameOrder::key(QStringView name) const
{
    QByteArray out;
    appendKey(name, out);
    return out;
}

QList<int> NameOrder::sorted(const QList<QString>& names) const
{
    QByteArray keys;
    QList<qsizetype> offsets;
    offsets.reserve(names.size() + 1);
    for (const QString& name : names) {
        offsets << keys.size();
        appendKey(name, keys);
    }
    offsets << keys.size();
    return sortByKeys(keys, offsets).order;
}

KeyOrder sortByKeys(const QByteArray& keys, const QList<qsizetype>& offsets)
{
    const qsizetype count = offsets.size() - 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(keys.constData());
    // The first eight bytes of each key as one number sort most names apart with a single comparison; the rest of
    // the key decides only between names that begin alike.
    struct Item {
        quint64 head;
        int index;
    };
    std::vector<Item> items(std::size_t(qMax<qsizetype>(count, 0)));
    for (qsizetype i = 0; i < count; ++i) {
        quint64 head = 0;
        const qsizetype length = offsets[i + 1] - offsets[i];
        for (int b = 0; b < 8; ++b)
            head = (head << 8) | (b < length ? bytes[offsets[i] + b] : 0);
        items[std::size_t(i)] = {head, int(i)};
    }
    auto compareTails = [&](int a, int b) {
        const qsizetype la = offsets[a + 1] - offsets[a];
        const qsizetype lb = offsets[b + 1] - offsets[b];
        const qsizetype common = qMin(la, lb);
        if (common > 8) {
            if (const int c = std::memcmp(bytes + offsets[a] + 8, bytes + offsets[b] + 8, std::size_t(common - 8)))
                return c;
        }
        return la < lb ? -1 : la > lb ? 1 : 0;
    };
    auto compare = [&](const Item& a, const Item& b) {
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        return compareTails(a.index, b.index);
    };
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return compare(a, b) < 0; });
    KeyOrder out;
    out.order.reserve(count);
    out.rank.reserve(count);
    int rank = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 0 || compare(items[i - 1], items[i]) != 0)
            ++rank;
        out.order << items[i].index;
        out.rank << rank;
    }
    return out;
}

} // namespace mb
