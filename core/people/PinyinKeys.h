#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace mb {

// What a person is found by, made once per name and kept, so that a keystroke over many people is plain string work.
//
// `syllables` is ASCII: one token per character read by pinyin (or per run of Latin letters, or of digits), tokens
// separated by ' ', alternative readings of one token by '/'. 单小明 gives "dan/shan xiao ming", 吕 "lu/lv",
// "Anna李" "anna li". A query matches when it spells a run of consecutive tokens, each by a non-empty prefix of one
// of its readings: the whole pinyin ("wangxiaoming", "xiaom"), the initials ("wxm", "xm") or a mix ("wangxm").
struct PersonKeys {
    QString name;         // normalised as a query is, for "any part of the name"
    QByteArray syllables; // see above
    QByteArray numbers;   // the digits of each phone, mobile and QQ number, separated by ' '

    bool operator==(const PersonKeys&) const = default;
};

} // namespace mb

Q_DECLARE_TYPEINFO(mb::PersonKeys, Q_RELOCATABLE_TYPE);

namespace mb {

// Lower case, full-width forms as ASCII (NFKC), without white space and without the middle dots of transcribed
// names (阿卜杜拉·买买提), so the typed text and the stored name compare alike.
QString normalizeSearchText(const QString& text);

// The digits of the numbers, for PersonKeys::numbers; numbers without a digit are left out.
QByteArray numberKeys(const QStringList& numbers);
// Appends the digits of one more number to a numbers key as numberKeys() writes it; the key is the bytes of `out`
// from `keyStart` on (several keys can share one buffer).
void appendNumberKey(QByteArray& out, QStringView number, qsizetype keyStart = 0);

// Raise when syllables() gives other keys for the same name (a new rule or surname), so stored keys are made again.
inline constexpr int kSyllablesFormat = 1;

// Reads names with ICU's Han-to-Latin transliterator, which takes tens of milliseconds to make, and keeps what it
// read of each character: make one and keep it (or use shared()). Not for use from two threads at once.
class PinyinKeyMaker {
public:
    PinyinKeyMaker();
    ~PinyinKeyMaker();
    PinyinKeyMaker(const PinyinKeyMaker&) = delete;
    PinyinKeyMaker& operator=(const PinyinKeyMaker&) = delete;

    // One maker for the whole program, made on first use.
    static PinyinKeyMaker& shared();

    // False when ICU could not make the transliterator; syllables() then reads only Latin letters and digits.
    bool isValid() const;

    // The syllables key of a name (see PersonKeys). Each character is read through ICU once, the first time a name
    // has it, and looked up after that.
    QByteArray syllables(const QString& name) const;
    // The same key with ICU reading the whole name at once: slower, and what syllables() must always agree with.
    QByteArray syllablesReadWhole(const QString& name) const;

    PersonKeys keys(const QString& name, const QStringList& numbers = {}) const;

private:
    struct Icu;
    std::unique_ptr<Icu> m_icu;
};

// The reading a name's first character has as a surname where ICU reads it otherwise (单 shan, 曾 zeng), or an empty
// string. Exposed for the tests and for documentation of the table.
QByteArray surnameReading(QChar first);
// Every character surnameReading() knows, in the table's order.
QString surnamesReadOtherwise();

// A typed query, normalised once and matched against many people.
class PersonQuery {
public:
    explicit PersonQuery(const QString& typed);

    // An empty query matches everyone.
    bool isEmpty() const { return m_text.isEmpty(); }
    const QString& text() const { return m_text; }
    bool matches(const PersonKeys& keys) const { return matches(keys.name, keys.syllables, keys.numbers); }
    // The same on keys kept elsewhere than in a PersonKeys.
    bool matches(QStringView name, QByteArrayView syllables, QByteArrayView numbers) const;
    // The digits a number must contain to match, or empty when the query does not look like a number.
    const QByteArray& digits() const { return m_digits; }
    // Whether the query is ASCII digits and nothing else, so that only a name or syllables with digits in them can
    // match it other than by a number.
    bool isDigitsOnly() const { return !m_digits.isEmpty() && m_digits.size() == m_text.size(); }
    // Whether everyone this query matches is matched by `earlier` too (it was typed on from it), so that only
    // those need be tried.
    bool narrows(const PersonQuery& earlier) const;

private:
    QString m_text;
    QByteArray m_spelling; // the query when it could spell syllables (ASCII letters and digits), else empty
    QByteArray m_digits;   // the query's digits when it looks like a number, else empty
};

bool matches(const QString& query, const PersonKeys& keys);

// True when `query` spells consecutive tokens of `syllables` as PersonKeys describes. The query is lower-case ASCII.
bool spellsSyllables(QByteArrayView query, QByteArrayView syllables);

} // namespace mb
