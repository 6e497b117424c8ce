#include "core/people/PinyinKeys.h"

#include <unicode/normalizer2.h>
#include <unicode/parseerr.h>
#include <unicode/uchar.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <utility>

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

// Writes tokens (runs of letters, runs of digits) into a syllables key, each with its alternative readings.
class TokenWriter {
public:
    // Transliterated text: lower-case ASCII letters, the ü marker and digits make tokens, anything else ends one.
    void add(QStringView text)
    {
        for (QChar c : text) {
            if (isAsciiLower(c) || c == kUmlautMarker)
                push(c == kUmlautMarker ? kMarkerByte : char(c.unicode()), false);
            else if (isAsciiDigit(c))
                push(char(c.unicode()), true);
            else
                flush();
        }
        flush();
    }

    // One ASCII character of a name, read as ICU reads it: a letter in lower case, a digit, or a break.
    void addAscii(char c)
    {
        if (c >= 'A' && c <= 'Z')
            push(char(c - 'A' + 'a'), false);
        else if (c >= 'a' && c <= 'z')
            push(c, false);
        else if (c >= '0' && c <= '9')
            push(c, true);
        else
            flush();
    }

    // Tokens as this writer writes them (one character's reading), standing apart from what is around them.
    void addTokens(QByteArrayView tokens)
    {
        flush();
        if (tokens.isEmpty())
            return;
        if (!m_out.isEmpty())
            m_out += ' ';
        m_out += tokens;
        if (m_firstEnd < 0)
            m_firstEnd = tokenEnd(0);
    }

    void flush()
    {
        if (m_token.isEmpty())
            return;
        if (!m_out.isEmpty())
            m_out += ' ';
        if (m_token.contains(kMarkerByte)) {
            // ü both ways: "lu/lv".
            const qsizetype start = m_out.size();
            m_out += m_token;
            m_out += '/';
            m_out += m_token;
            for (qsizetype i = start, n = start + m_token.size(); i < m_out.size(); ++i) {
                if (m_out[i] == kMarkerByte)
                    m_out[i] = i < n ? 'u' : 'v';
            }
        } else {
            m_out += m_token;
        }
        if (m_firstEnd < 0)
            m_firstEnd = m_out.size();
        m_token.clear();
    }

    // Another reading of the first token, unless it has that one already.
    void addFirstAlternative(QByteArrayView reading)
    {
        flush();
        if (m_firstEnd < 0 || reading.isEmpty())
            return;
        for (qsizetype start = 0; start < m_firstEnd;) {
            qsizetype end = m_out.indexOf('/', start);
            if (end < 0 || end > m_firstEnd)
                end = m_firstEnd;
            if (QByteArrayView(m_out).sliced(start, end - start) == reading)
                return;
            start = end + 1;
        }
        m_out.insert(m_firstEnd, '/');
        m_out.insert(m_firstEnd + 1, reading);
        m_firstEnd += reading.size() + 1;
    }

    QByteArray take()
    {
        flush();
        m_firstEnd = -1;
        return std::exchange(m_out, {});
    }

private:
    // The ü marker while a token is being gathered; it never comes out.
    static constexpr char kMarkerByte = '\x01';

    void push(char c, bool digit)
    {
        if (!m_token.isEmpty() && m_tokenDigits != digit)
            flush();
        m_tokenDigits = digit;
        m_token += c;
    }

    qsizetype tokenEnd(qsizetype from) const
    {
        const qsizetype space = m_out.indexOf(' ', from);
        return space < 0 ? m_out.size() : space;
    }

    QByteArray m_out;
    QByteArray m_token;
    bool m_tokenDigits = false;
    qsizetype m_firstEnd = -1; // where the first token ends in m_out, or -1 before it
};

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

namespace {

// Han-Latin reads these four characters by the one after them, with at most a space between (藏文 zang, not cang;
// 重庆 chong; 沈阳 shen; 秘鲁 bi). Every other character it reads alone. A name with one of them before its partner
// is read whole.
struct ContextReading {
    char16_t character;
    char16_t next;
};
constexpr ContextReading kContextReadings[] = {
    {u'藏', u'文'},
    {u'重', u'庆'},
    {u'沈', u'阳'},
    {u'秘', u'鲁'},
};
static_assert(std::size(kContextReadings) <= 8, "one bit each in CharacterReading::before and ::after");

} // namespace

// Named, not anonymous: PinyinKeyMaker::Icu holds a table, and a type of internal linkage in a member is refused
// when files are compiled together.
namespace pinyin_table {

// How one character of a name is read, found once by reading it alone through the transliterator.
struct CharacterReading {
    enum Kind : quint8 {
        Unknown,   // not read yet
        Break,     // gives no letter or digit and does not change its neighbours: ends a token
        Syllables, // an ideograph with its own tokens, which stand apart from their neighbours
        Whole,     // anything else: a name with it is read whole
    };
    quint32 offset = 0; // of its tokens in ReadingTable::tokens
    quint16 length = 0;
    Kind kind = Unknown;
    quint8 before = 0; // bit i: kContextReadings[i].character, which is read by what comes after it
    quint8 after = 0;  // bit i: kContextReadings[i].next
};

} // namespace pinyin_table

namespace {

// General categories whose characters, when the transliterator leaves no letter or digit of them, neither take
// part in a rule with their neighbours nor make one: spaces, punctuation and symbols. Marks are missing on purpose
// (u + U+0308 is ü), and so are letters, numbers and format characters.
constexpr quint32 kBreakCategories = U_GC_ZS_MASK | U_GC_PC_MASK | U_GC_PD_MASK | U_GC_PS_MASK | U_GC_PE_MASK
                                     | U_GC_PI_MASK | U_GC_PF_MASK | U_GC_PO_MASK | U_GC_SM_MASK | U_GC_SC_MASK
                                     | U_GC_SO_MASK;

bool anyTokenCharacter(const icu::UnicodeString& text)
{
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == kUmlautMarker)
            return true;
    }
    return false;
}

// Only lower-case ASCII letters, the ü marker and spaces, with at least one letter.
bool onlySyllables(const icu::UnicodeString& text)
{
    bool letter = false;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'a' && c <= u'z') || c == kUmlautMarker)
            letter = true;
        else if (c != u' ')
            return false;
    }
    return letter;
}

} // namespace

namespace pinyin_table {

// Each character's reading, found the first time a name has it: a character costs the transliterator once, then a
// lookup. ASCII never comes here.
class ReadingTable {
public:
    const CharacterReading& reading(char32_t c, const icu::Transliterator& transliterator)
    {
        CharacterReading* entry = nullptr;
        if (c <= 0xFFFF) {
            std::unique_ptr<Page>& page = m_pages[c >> 8];
            if (!page)
                page = std::make_unique<Page>();
            entry = &(*page)[c & 0xFF];
        } else {
            entry = &m_astral[c];
        }
        if (entry->kind == CharacterReading::Unknown)
            *entry = read(c, transliterator);
        return *entry;
    }

    QByteArrayView tokens(const CharacterReading& r) const
    {
        return QByteArrayView(m_tokens).sliced(r.offset, r.length);
    }

private:
    using Page = std::array<CharacterReading, 256>;

    CharacterReading read(char32_t c, const icu::Transliterator& transliterator)
    {
        CharacterReading r;
        icu::UnicodeString text{UChar32(c)};
        transliterator.transliterate(text);
        if (u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC)) {
            // The transliterator puts a space between an ideograph and a letter on either side, so the syllables
            // of an ideograph that is a letter itself never run into its neighbours'. 〇 is a number: 〇〇 gives
            // "lingling".
            if (onlySyllables(text) && u_isalpha(UChar32(c))) {
                TokenWriter writer;
                writer.add(QStringView(text.getBuffer(), text.length()));
                const QByteArray tokens = writer.take();
                r.kind = CharacterReading::Syllables;
                r.offset = quint32(m_tokens.size());
                r.length = quint16(tokens.size());
                m_tokens += tokens;
            } else {
                r.kind = anyTokenCharacter(text) ? CharacterReading::Whole : CharacterReading::Break;
            }
        } else {
            const bool breaks = (U_MASK(u_charType(UChar32(c))) & kBreakCategories) != 0;
            r.kind = breaks && !anyTokenCharacter(text) ? CharacterReading::Break : CharacterReading::Whole;
        }
        contextOf(c, r);
        return r;
    }

    // The context rules see characters after NFKC, so a compatibility form of 沈 is 沈 there.
    void contextOf(char32_t c, CharacterReading& r)
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status)) {
            r.kind = CharacterReading::Whole;
            return;
        }
        const icu::UnicodeString normal = nfkc->normalize(icu::UnicodeString{UChar32(c)}, status);
        if (U_FAILURE(status)) {
            r.kind = CharacterReading::Whole;
            return;
        }
        for (int32_t i = 0; i < normal.length(); ++i) {
            for (size_t k = 0; k < std::size(kContextReadings); ++k) {
                if (normal[i] == kContextReadings[k].character)
                    r.before |= quint8(1u << k);
                if (normal[i] == kContextReadings[k].next)
                    r.after |= quint8(1u << k);
            }
        }
    }

    std::array<std::unique_ptr<Page>, 256> m_pages;
    std::unordered_map<char32_t, CharacterReading> m_astral;
    QByteArray m_tokens;
};

} // namespace pinyin_table

using pinyin_table::CharacterReading;
using pinyin_table::ReadingTable;

struct PinyinKeyMaker::Icu {
    std::unique_ptr<icu::Transliterator> transliterator;
    ReadingTable table;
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

// A Han first character gives the first token, so its surname reading belongs there.
void addSurnameReading(TokenWriter& tokens, QStringView name)
{
    for (QChar c : name) {
        if (c.isSpace() || isNameDot(c.unicode()))
            continue;
        tokens.addFirstAlternative(surnameReading(c));
        break;
    }
}

} // namespace

QByteArray PinyinKeyMaker::syllables(const QString& fullName) const
{
    const QStringView name = QStringView(fullName).left(kKeyedNameLength);
    if (!m_icu->transliterator) {
        TokenWriter tokens;
        tokens.add(normalizeSearchText(name.toString()));
        addSurnameReading(tokens, name);
        return tokens.take();
    }

    // Character by character from the table, which gives what the transliterator gives for the whole name; a name
    // the table cannot read alike goes to the transliterator.
    TokenWriter tokens;
    ReadingTable& table = m_icu->table;
    quint8 before = 0;
    const char16_t* p = name.utf16();
    const char16_t* const end = p + name.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            tokens.addAscii(char(c));
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || p == end || !QChar::isLowSurrogate(*p))
                return syllablesReadWhole(fullName);
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        }
        const CharacterReading& r = table.reading(c, *m_icu->transliterator);
        if (r.kind == CharacterReading::Whole || (r.after & before) != 0)
            return syllablesReadWhole(fullName);
        before |= r.before;
        if (r.kind == CharacterReading::Syllables)
            tokens.addTokens(table.tokens(r));
        else
            tokens.flush();
    }
    addSurnameReading(tokens, name);
    return tokens.take();
}

QByteArray PinyinKeyMaker::syllablesReadWhole(const QString& fullName) const
{
    const QString name = fullName.left(kKeyedNameLength);
    TokenWriter tokens;
    if (m_icu->transliterator) {
        icu::UnicodeString text = toIcu(name);
        m_icu->transliterator->transliterate(text);
        tokens.add(QStringView(text.getBuffer(), text.length()));
    } else {
        tokens.add(normalizeSearchText(name));
    }
    addSurnameReading(tokens, name);
    return tokens.take();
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

namespace {

// QStringView::contains, for a name of a few characters: a plain loop costs a fraction of its general search, and a
// keystroke runs it for everyone.
bool containsText(QStringView name, QStringView text)
{
    const qsizetype last = name.size() - text.size();
    const char16_t first = text.front().unicode();
    for (qsizetype at = 0; at <= last; ++at) {
        if (name[at].unicode() != first)
            continue;
        qsizetype k = 1;
        while (k < text.size() && name[at + k] == text[k])
            ++k;
        if (k == text.size())
            return true;
    }
    return false;
}

} // namespace

bool PersonQuery::matches(QStringView name, QByteArrayView syllables, QByteArrayView numbers) const
{
    if (m_text.isEmpty())
        return true;
    if (containsText(name, m_text))
        return true;
    // The query's first letter begins a token it spells: most names have none of it, found in one short search.
    if (!m_spelling.isEmpty() && std::memchr(syllables.data(), m_spelling.front(), std::size_t(syllables.size())) &&
        spellsSyllables(m_spelling, syllables))
        return true;
    return !m_digits.isEmpty() && numbers.contains(m_digits);
}

bool PersonQuery::narrows(const PersonQuery& earlier) const
{
    // Each way to match keeps to what the shorter query matched: a name containing the longer text contains the
    // shorter; a spelling's prefix spells a prefix of the same run of tokens; a number containing the longer digits
    // contains the shorter. The exceptions are a query that became a number or a spelling only now ("+" then "+8",
    // "'" then "'w").
    if (earlier.m_text.isEmpty() || !m_text.startsWith(earlier.m_text))
        return false;
    return (m_digits.isEmpty() || !earlier.m_digits.isEmpty()) &&
           (m_spelling.isEmpty() || !earlier.m_spelling.isEmpty());
}

bool matches(const QString& query, const PersonKeys& keys)
{
    return PersonQuery(query).matches(keys);
}

} // namespace mb
