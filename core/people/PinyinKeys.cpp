#include "core/people/PinyinKeys.h"

#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <bit>

namespace mb {

namespace {

// ICU keeps ü apart from u until here: it becomes this private-use marker, which a token then reads both as "u" and
// as "v", the way pinyin keyboards spell 吕 "lv".
constexpr char16_t kUmlautMarker = u'\uE000';

// ICU reads these characters by their ordinary reading; as the first character of a name they are nearly always
// the surname, which is read otherwise. Only characters where the two differ without tones, and only surnames
// common enough that a class book meets them. Both readings match. 尉 is yu as in 尉迟; ICU reads 卜 bo (萝卜).
struct SurnameReading {
    char16_t character;
    const char* reading;
};
constexpr SurnameReading kSurnameReadings[] = {
    {u'单', "shan"}, {u'曾', "zeng"}, {u'乐', "yue"}, {u'解', "xie"},  {u'仇', "qiu"},   {u'查', "zha"},
    {u'区', "ou"},   {u'朴', "piao"}, {u'盖', "ge"},  {u'缪', "miao"}, {u'覃', "qin"},   {u'召', "shao"},
    {u'翟', "zhai"}, {u'尉', "yu"},   {u'卜', "bu"},  {u'种', "chong"},
};

// Middle dots that join the parts of transcribed names; a query may have one where the name has another, or none.
bool isNameDot(char16_t c)
{
    switch (c) {
    case u'\u00B7': // ·
    case u'\u2022': // •
    case u'\u2027': // ‧
    case u'\u2219': // ∙
    case u'\u22C5': // ⋅
    case u'\u30FB': // ・ (NFKC also brings the half-width one here)
        return true;
    default:
        return false;
    }
}

bool isAsciiLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Splits transliterated text into tokens (runs of letters, runs of digits), each with its alternative readings.
class TokenWriter {
public:
    void add(const QString& text)
    {
        QString token;
        auto flush = [&] {
            if (!token.isEmpty())
                m_tokens << alternatives(token);
            token.clear();
        };
        for (QChar c : text) {
            const bool letter = isAsciiLower(c) || c == kUmlautMarker;
            const bool digit = isAsciiDigit(c);
            if (!letter && !digit) {
                flush();
                continue;
            }
            if (!token.isEmpty() && isAsciiDigit(token.back()) != digit)
                flush();
            token += c;
        }
        flush();
    }

    void addFirstAlternative(const QByteArray& reading)
    {
        if (!m_tokens.isEmpty() && !reading.isEmpty() && !m_tokens.first().contains(reading))
            m_tokens.first() << reading;
    }

    QByteArray join() const
    {
        QByteArray out;
        for (const QList<QByteArray>& alts : m_tokens) {
            if (!out.isEmpty())
                out += ' ';
            for (qsizetype i = 0; i < alts.size(); ++i) {
                if (i > 0)
                    out += '/';
                out += alts[i];
            }
        }
        return out;
    }

private:
    static QList<QByteArray> alternatives(const QString& token)
    {
        if (!token.contains(kUmlautMarker))
            return {token.toLatin1()};
        QString asU = token;
        QString asV = token;
        asU.replace(kUmlautMarker, u'u');
        asV.replace(kUmlautMarker, u'v');
        return {asU.toLatin1(), asV.toLatin1()};
    }

    QList<QList<QByteArray>> m_tokens;
};

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

} // namespace

QString normalizeSearchText(const QString& text)
{
    const QString folded = text.normalized(QString::NormalizationForm_KC).toLower();
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded) {
        if (!c.isSpace() && !isNameDot(c.unicode()))
            out += c;
    }
    return out;
}

QByteArray numberKeys(const QStringList& numbers)
{
    QByteArray out;
    for (const QString& number : numbers)
        appendNumberKey(out, number);
    return out;
}

void appendNumberKey(QByteArray& key, QStringView number, qsizetype keyStart)
{
    const qsizetype start = key.size();
    if (start > keyStart)
        key += ' ';
    bool anyDigit = false;
    for (QChar c : number) {
        if (c >= u'0' && c <= u'9') {
            key += char(c.unicode());
            anyDigit = true;
        } else if (c.unicode() >= 0x80) {
            // Any decimal digit, so a number typed with full-width digits is found by ASCII ones.
            if (const int value = c.digitValue(); value >= 0 && c.category() == QChar::Number_DecimalDigit) {
                key += char('0' + value);
                anyDigit = true;
            }
        }
    }
    if (!anyDigit)
        key.truncate(start);
}

QByteArray surnameReading(QChar first)
{
    for (const SurnameReading& s : kSurnameReadings) {
        if (s.character == first.unicode())
            return QByteArray(s.reading);
    }
    return {};
}

QString surnamesReadOtherwise()
{
    QString out;
    for (const SurnameReading& s : kSurnameReadings)
        out += QChar(s.character);
    return out;
}

// ---------------------------------------------------------------- PinyinKeyMaker

struct PinyinKeyMaker::Icu {
    std::unique_ptr<icu::Transliterator> transliterator;
};

PinyinKeyMaker::PinyinKeyMaker() : m_icu(std::make_unique<Icu>())
{
    // Han-Latin; Latin-ASCII; Lower, with ü marked before the accents go. The marks are removed by a rule in the
    // same block: a filtered "::[:Mn:] Remove" right after rules makes ICU skip the steps that follow.
    const icu::UnicodeString rules = toIcu(QStringLiteral(":: Han-Latin ;"
                                                          ":: NFD ;"
                                                          "[uU] \\u0308 > \\uE000 ;"
                                                          "[:Mn:] > ;"
                                                          ":: Latin-ASCII ;"
                                                          ":: Lower ;"));
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    m_icu->transliterator.reset(icu::Transliterator::createFromRules(
        toIcu(QStringLiteral("memorybook-pinyin")), rules, UTRANS_FORWARD, parseError, status));
    if (U_FAILURE(status))
        m_icu->transliterator.reset();
}

PinyinKeyMaker::~PinyinKeyMaker() = default;

PinyinKeyMaker& PinyinKeyMaker::shared()
{
    static PinyinKeyMaker maker;
    return maker;
}

bool PinyinKeyMaker::isValid() const
{
    return m_icu->transliterator != nullptr;
}

namespace {

// A name column holds ten characters; a longer name was written by another program, and only its start is read
// for the keys, so that a megabyte of "name" cannot keep the directory reading it for minutes.
constexpr qsizetype kKeyedNameLength = 64;

} // namespace

QByteArray PinyinKeyMaker::syllables(const QString& fullName) const
{
    const QString name = fullName.left(kKeyedNameLength);
    TokenWriter tokens;
    if (m_icu->transliterator) {
        // The whole name at once: ICU reads some characters by the ones around them.
        icu::UnicodeString text = toIcu(name);
        m_icu->transliterator->transliterate(text);
        tokens.add(toQString(text));
    } else {
        tokens.add(normalizeSearchText(name));
    }

    // A Han first character gives the first token, so its surname reading belongs there.
    for (QChar c : name) {
        if (c.isSpace() || isNameDot(c.unicode()))
            continue;
        tokens.addFirstAlternative(surnameReading(c));
        break;
    }
    return tokens.join();
}

PersonKeys PinyinKeyMaker::keys(const QString& name, const QStringList& numbers) const
{
    return {normalizeSearchText(name.left(kKeyedNameLength)), syllables(name), numberKeys(numbers)};
}

// ---------------------------------------------------------------- matching

bool spellsSyllables(QByteArrayView query, QByteArrayView syllables)
{
    const qsizetype m = query.size();
    if (m == 0)
        return true;
    if (m > 63)
        return false; // no name is that long in pinyin; the bit set below holds 64 positions
    const char* q = query.data();
    const quint64 done = quint64(1) << m;

    // Bit j of `reach`: the first j query letters are spelled by the tokens so far. Bit 0 is always set, as a run
    // may start at any token.
    quint64 reach = 1;
    const char* p = syllables.data();
    const char* const end = p + syllables.size();
    while (p < end) {
        quint64 next = 0;
        for (;;) {
            const char* altEnd = p;
            while (altEnd < end && *altEnd != '/' && *altEnd != ' ')
                ++altEnd;
            const qsizetype altLength = altEnd - p;
            for (quint64 bits = reach; bits != 0; bits &= bits - 1) {
                const int j = std::countr_zero(bits);
                qsizetype common = 0;
                while (common < altLength && j + common < m && q[j + common] == p[common])
                    ++common;
                // Any non-empty prefix of the reading: positions j+1 .. j+common are reached.
                if (common > 0)
                    next |= ((quint64(1) << common) - 1) << (j + 1);
            }
            p = altEnd;
            if (p < end && *p == '/') {
                ++p;
                continue;
            }
            break;
        }
        if (next & done)
            return true;
        reach = next | 1;
        if (p < end)
            ++p; // the space between tokens
    }
    return false;
}

PersonQuery::PersonQuery(const QString& typed) : m_text(normalizeSearchText(typed))
{
    bool spellable = !m_text.isEmpty();
    bool numberLike = false;
    for (QChar c : std::as_const(m_text)) {
        if (isAsciiDigit(c)) {
            numberLike = true;
            continue;
        }
        if (!isAsciiLower(c) && c != u'\'') // xi'an
            spellable = false;
    }
    if (spellable) {
        for (QChar c : std::as_const(m_text)) {
            if (c != u'\'')
                m_spelling += char(c.unicode());
        }
    }
    // Digits with the signs a number is written with ("010-6234", "+86 139").
    for (QChar c : std::as_const(m_text)) {
        if (isAsciiDigit(c))
            m_digits += char(c.unicode());
        else if (c != u'-' && c != u'+' && c != u'(' && c != u')' && c != u'.')
            numberLike = false;
    }
    if (!numberLike)
        m_digits.clear();
}

bool PersonQuery::matches(QStringView name, QByteArrayView syllables, QByteArrayView numbers) const
{
    if (m_text.isEmpty())
        return true;
    if (name.contains(m_text))
        return true;
    if (!m_spelling.isEmpty() && spellsSyllables(m_spelling, syllables))
        return true;
    return !m_digits.isEmpty() && numbers.contains(m_digits);
}

bool matches(const QString& query, const PersonKeys& keys)
{
    return PersonQuery(query).matches(keys);
}

} // namespace mb
