/*
 * Tests the pinyin search keys for contacts. Names and numbers go through PinyinKeyMaker into
 * PersonKeys, and a PersonQuery built from typed text is matched against them. A fixed sample list
 * is turned into keys once and cached in function statics, and table-driven rows check which names
 * each query finds; the free matches() must give the same answer. Lower-level tests pin the
 * syllable string format, the spelling matcher, text normalisation and number keys. The maker's
 * per-character syllables() is compared with syllablesReadWhole() over every ideograph and
 * thousands of generated names, and ICU's Han-Latin rules are scanned for readings that depend on
 * context. Finally, a query that narrows() an earlier one must never find someone the earlier one
 * missed.
 */
#include "core/people/PinyinKeys.h"

#include <QRegularExpression>
#include <QTest>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

using namespace mb;

namespace {

// One contact: a display name and its numbers in the order phone, mobile, QQ, where an empty
// string holds the place of an absent number.
struct Sample {
    QString name;
    QStringList numbers; // phone, mobile, QQ
};

// Each name is here for a fault it would show: readings, separators, scripts, numbers.
const QList<Sample>& samples()
{
    // The order of this list is part of the tests: found() maps key i back to samples()[i], and
    // every expected list in the query rows follows this order.
    static const QList<Sample> list{
        {u"王小明"_qs, {u"010-62345678"_qs, u"13912345678"_qs, u"123456789"_qs}},
        {u"单田芳"_qs, {}},      // surname 单 shan, ordinary dan
        {u"曾国藩"_qs, {}},      // surname 曾 zeng, ordinary ceng
        {u"乐嘉"_qs, {}},        // surname 乐 yue, ordinary le
        {u"张乐"_qs, {}},        // 乐 not first: le only
        {u"查良镛"_qs, {}},      // surname 查 zha, ordinary cha
        {u"区志坚"_qs, {}},      // surname 区 ou, ordinary qu
        {u"欧阳修"_qs, {}},      // two-character surname
        {u"司马光"_qs, {}},      // two-character surname
        {u"吕布"_qs, {}},        // ü: lu and lv
        {u"Anna李"_qs, {}},      // Latin and Han in one name
        {u"John Smith"_qs, {}},  // Latin words
        {u"阿卜杜拉·买买提"_qs, {}}, // middle dot
        {u"Ｍａｒｙ王"_qs, {}},  // full-width Latin
        {u"王😀明"_qs, {}},      // an emoji ICU leaves as it is
        {u"陈𠀾红"_qs, {}},      // an Extension B character ICU has no reading for
        {u"李华"_qs, {u""_qs, u"１３８００１３８０００"_qs, u""_qs}}, // full-width digits in the book
    };
    return list;
}

// Builds one PersonKeys per sample in sample order, so index i of the result belongs to
// samples()[i]; the maker is static and is made once for every call.
QList<PersonKeys> sampleKeys()
{
    static PinyinKeyMaker maker;
    QList<PersonKeys> keys;
    for (const Sample& s : samples())
        keys << maker.keys(s.name, s.numbers);
    return keys;
}

// Matches one prepared query against each cached key and returns the matching names in sample
// order; the keys are built only on the first call.
QStringList found(const QString& query)
{
    static const QList<PersonKeys> keys = sampleKeys();
    const PersonQuery q(query);
    QStringList out;
    for (int i = 0; i < keys.size(); ++i) {
        if (q.matches(keys[i]))
            out << samples()[i].name;
    }
    return out;
}

// The expected result for a query that matches everyone, such as an empty or all-space one.
QStringList allNames()
{
    QStringList out;
    for (const Sample& s : samples())
        out << s.name;
    return out;
}

} // namespace

// QtTest runs each private slot in declaration order, and runs the slot's _data function first
// when it has one, once for each row.
class TestPinyinKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void queryFindsTheRightPeople_data();
    void queryFindsTheRightPeople();
    void surnameReadingOnlyForTheFirstCharacter_data();
    void surnameReadingOnlyForTheFirstCharacter();
    void syllablesOfAName_data();
    void syllablesOfAName();
    void spellingRunsOfTokens_data();
    void spellingRunsOfTokens();
    void normalisedText_data();
    void normalisedText();
    void numberKeysKeepNumbersApart();
    void tableReadsEveryIdeographAsTheWholeName();
    void tableReadsNamesAsTheWholeName();
    void onlyTheKnownRulesReadByContext();
    void aNarrowerQueryFindsNoOneTheEarlierMissed_data();
    void aNarrowerQueryFindsNoOneTheEarlierMissed();
};

void TestPinyinKeys::initTestCase()
{
    // Every later slot needs the Han-Latin transliterator, so a failure here stops the whole run
    // before any query is tried.
    QVERIFY2(PinyinKeyMaker::shared().isValid(), "ICU could not make the Han-Latin transliterator");
}

// Each row gives a query and the names it must find; single-character and digit queries here
// search raw text and numbers as well as pinyin.
void TestPinyinKeys::queryFindsTheRightPeople_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected"); // in the order of samples()

    QTest::newRow("empty matches everyone") << u""_qs << allNames();
    QTest::newRow("only spaces matches everyone") << u"   "_qs << allNames();
    QTest::newRow("nothing matches") << u"zzq"_qs << QStringList{};
    QTest::newRow("Han text in no name") << u"不存在"_qs << QStringList{};

    QTest::newRow("end of a name") << u"小明"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("middle of a name") << u"良"_qs << QStringList{u"查良镛"_qs};
    QTest::newRow("full pinyin") << u"wangxiaoming"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("pinyin with spaces") << u"wang xiao"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("pinyin from the second character, last one cut") << u"xiaom"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("pinyin in capitals") << u"WangXiaoMing"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("initials") << u"wxm"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("initials from the second character") << u"xm"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("pinyin then initials") << u"wangxm"_qs << QStringList{u"王小明"_qs};
    // A match must start at the start of a syllable, so "angxiao" starting inside "wang" finds no
    // one.
    QTest::newRow("not inside a syllable") << u"angxiao"_qs << QStringList{};
    // The emoji leaves no token, so 王😀明 reads "wang ming" and the two syllables are adjacent; 王小明
    // is missed because "xiao" cannot be skipped.
    QTest::newRow("not skipping a character") << u"wangming"_qs << QStringList{u"王😀明"_qs};

    QTest::newRow("单 as a surname") << u"shantianfang"_qs << QStringList{u"单田芳"_qs};
    QTest::newRow("单 by its ordinary reading") << u"dantianfang"_qs << QStringList{u"单田芳"_qs};
    QTest::newRow("单 surname initials") << u"stf"_qs << QStringList{u"单田芳"_qs};
    QTest::newRow("曾 as a surname") << u"zenggf"_qs << QStringList{u"曾国藩"_qs};
    QTest::newRow("曾 by its ordinary reading") << u"cengguofan"_qs << QStringList{u"曾国藩"_qs};
    QTest::newRow("乐 first: yue") << u"yuejia"_qs << QStringList{u"乐嘉"_qs};
    QTest::newRow("乐 first: le") << u"lejia"_qs << QStringList{u"乐嘉"_qs};
    QTest::newRow("乐 not first: only le") << u"zhangle"_qs << QStringList{u"张乐"_qs};
    // The surname reading yue belongs only to a first character, so 张乐 offers le alone.
    QTest::newRow("乐 not first: never yue") << u"zhangyue"_qs << QStringList{};
    QTest::newRow("yue finds only the first 乐") << u"yue"_qs << QStringList{u"乐嘉"_qs};
    QTest::newRow("查 as a surname") << u"zhaliangyong"_qs << QStringList{u"查良镛"_qs};
    QTest::newRow("查 ordinary initials") << u"cly"_qs << QStringList{u"查良镛"_qs};
    // Both names qualify: 区 is read ou as a surname, and 欧 is read ou in any position; the order
    // follows samples().
    QTest::newRow("ou: 区 as a surname and 欧阳") << u"ou"_qs << QStringList{u"区志坚"_qs, u"欧阳修"_qs};
    QTest::newRow("区 by its ordinary reading") << u"quzhijian"_qs << QStringList{u"区志坚"_qs};

    QTest::newRow("欧阳 full") << u"ouyangxiu"_qs << QStringList{u"欧阳修"_qs};
    QTest::newRow("欧阳 initials") << u"oyx"_qs << QStringList{u"欧阳修"_qs};
    QTest::newRow("欧阳 given name from the second character") << u"yangxiu"_qs << QStringList{u"欧阳修"_qs};
    QTest::newRow("司马 full") << u"simaguang"_qs << QStringList{u"司马光"_qs};
    QTest::newRow("司马 initials") << u"smg"_qs << QStringList{u"司马光"_qs};
    QTest::newRow("司马 surname only") << u"sima"_qs << QStringList{u"司马光"_qs};

    QTest::newRow("ü typed as v") << u"lvbu"_qs << QStringList{u"吕布"_qs};
    QTest::newRow("ü typed as u") << u"lubu"_qs << QStringList{u"吕布"_qs};

    QTest::newRow("Latin part of a mixed name") << u"anna"_qs << QStringList{u"Anna李"_qs};
    QTest::newRow("Latin in other case") << u"ANNA"_qs << QStringList{u"Anna李"_qs};
    QTest::newRow("mixed name spelled through") << u"annali"_qs << QStringList{u"Anna李"_qs};
    QTest::newRow("mixed name as written") << u"Anna李"_qs << QStringList{u"Anna李"_qs};
    QTest::newRow("Latin words' initials") << u"js"_qs << QStringList{u"John Smith"_qs};
    QTest::newRow("Latin second word") << u"smith"_qs << QStringList{u"John Smith"_qs};
    QTest::newRow("Latin name with its space") << u"john smith"_qs << QStringList{u"John Smith"_qs};
    QTest::newRow("inside a Latin word") << u"mit"_qs << QStringList{u"John Smith"_qs};

    QTest::newRow("name without its dot") << u"阿卜杜拉买买提"_qs << QStringList{u"阿卜杜拉·买买提"_qs};
    QTest::newRow("name with its dot") << u"拉·买"_qs << QStringList{u"阿卜杜拉·买买提"_qs};
    QTest::newRow("another kind of dot") << u"拉・买"_qs << QStringList{u"阿卜杜拉·买买提"_qs};
    QTest::newRow("pinyin across the dot") << u"dulamai"_qs << QStringList{u"阿卜杜拉·买买提"_qs};
    QTest::newRow("initials across the dot") << u"abdlmmt"_qs << QStringList{u"阿卜杜拉·买买提"_qs};

    QTest::newRow("full-width name, ASCII query") << u"marywang"_qs << QStringList{u"Ｍａｒｙ王"_qs};
    QTest::newRow("full-width name, part of it") << u"ary王"_qs << QStringList{u"Ｍａｒｙ王"_qs};
    QTest::newRow("full-width query") << u"ｗｘｍ"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("full-width capitals in the query") << u"ＭＡＲＹ"_qs << QStringList{u"Ｍａｒｙ王"_qs};

    QTest::newRow("emoji left out of the pinyin") << u"wm"_qs << QStringList{u"王😀明"_qs};
    QTest::newRow("emoji name as written") << u"😀明"_qs << QStringList{u"王😀明"_qs};
    QTest::newRow("unreadable character: pinyin before it") << u"chen"_qs << QStringList{u"陈𠀾红"_qs};
    QTest::newRow("unreadable character: pinyin after it") << u"hong"_qs << QStringList{u"陈𠀾红"_qs};
    QTest::newRow("unreadable character as written") << u"陈𠀾"_qs << QStringList{u"陈𠀾红"_qs};

    QTest::newRow("digits inside a phone number") << u"6234"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("phone number as written") << u"010-6234"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("digits of a mobile") << u"1391234"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("digits of a QQ number") << u"23456789"_qs << QStringList{u"王小明"_qs};
    // "78" ends the phone number and "139" starts the mobile, so no match here shows that the
    // numbers are kept apart in the keys.
    QTest::newRow("digits across two numbers") << u"78139"_qs << QStringList{};
    QTest::newRow("full-width digits in the book") << u"13800"_qs << QStringList{u"李华"_qs};
    QTest::newRow("full-width digits in the query") << u"６２３４"_qs << QStringList{u"王小明"_qs};
}

// Each row is checked twice: once through found() with a prepared PersonQuery, and once through
// the free matches(), which takes the raw query string.
void TestPinyinKeys::queryFindsTheRightPeople()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QCOMPARE(found(query), expected);
    // The convenience form agrees with the prepared query.
    const QList<PersonKeys> keys = sampleKeys();
    QStringList viaFunction;
    for (int i = 0; i < keys.size(); ++i) {
        if (matches(query, keys[i]))
            viaFunction << samples()[i].name;
    }
    QCOMPARE(viaFunction, expected);
}

// Sixteen polyphonic surnames, each with its surname reading and ordinary reading; each row is
// named after its surname reading.
void TestPinyinKeys::surnameReadingOnlyForTheFirstCharacter_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("ordinary");
    const QList<std::tuple<QString, QString, QString>> rows{
        {u"单"_qs, u"shan"_qs, u"dan"_qs},  {u"曾"_qs, u"zeng"_qs, u"ceng"_qs}, {u"乐"_qs, u"yue"_qs, u"le"_qs},
        {u"解"_qs, u"xie"_qs, u"jie"_qs},   {u"仇"_qs, u"qiu"_qs, u"chou"_qs},  {u"查"_qs, u"zha"_qs, u"cha"_qs},
        {u"区"_qs, u"ou"_qs, u"qu"_qs},     {u"朴"_qs, u"piao"_qs, u"pu"_qs},   {u"盖"_qs, u"ge"_qs, u"gai"_qs},
        {u"缪"_qs, u"miao"_qs, u"mou"_qs},  {u"覃"_qs, u"qin"_qs, u"tan"_qs},   {u"翟"_qs, u"zhai"_qs, u"di"_qs},
        {u"召"_qs, u"shao"_qs, u"zhao"_qs}, {u"尉"_qs, u"yu"_qs, u"wei"_qs},    {u"卜"_qs, u"bu"_qs, u"bo"_qs},
        {u"种"_qs, u"chong"_qs, u"zhong"_qs},
    };
    for (const auto& [character, surname, ordinary] : rows)
        QTest::newRow(qPrintable(surname)) << character << surname << ordinary;
}

void TestPinyinKeys::surnameReadingOnlyForTheFirstCharacter()
{
    QFETCH(QString, character);
    QFETCH(QString, surname);
    QFETCH(QString, ordinary);
    // surnameReading() returns Latin-1 bytes for the first character alone; its result is compared
    // with the surname column.
    QCOMPARE(QString::fromLatin1(surnameReading(character.front())), surname);

    // With the character first, both readings and the surname initial must find the name; with the
    // character last, only the ordinary reading may.
    const PinyinKeyMaker& maker = PinyinKeyMaker::shared();
    const PersonKeys first = maker.keys(character + u"小明"_qs);
    QVERIFY(matches(surname + u"xiaoming"_qs, first));
    QVERIFY(matches(ordinary + u"xiaoming"_qs, first));
    QVERIFY(matches(surname.left(1) + u"xm"_qs, first));

    const PersonKeys last = maker.keys(u"王小"_qs + character);
    QVERIFY(matches(u"wangxiao"_qs + ordinary, last));
    // On failure, the message prints the key's syllables so the reading the maker chose can be
    // seen.
    QVERIFY2(!matches(u"wangxiao"_qs + surname, last), last.syllables.constData());
    // Leading spaces do not move the first character.
    QVERIFY(matches(surname + u"xiaoming"_qs, maker.keys(u" "_qs + character + u"小明"_qs)));
}

// Expected key format: tokens separated by single spaces, and alternatives of one token joined by
// '/' with ICU's reading first (单 gives "dan/shan"). Characters with no reading leave no token,
// and Latin letters are folded to lower case.
void TestPinyinKeys::syllablesOfAName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("syllables");
    QTest::newRow("plain") << u"王小明"_qs << QByteArray("wang xiao ming");
    QTest::newRow("surname alternative after ICU's reading") << u"单田芳"_qs << QByteArray("dan/shan tian fang");
    QTest::newRow("polyphone later: no alternative") << u"张乐"_qs << QByteArray("zhang le");
    QTest::newRow("ü twice") << u"吕绿"_qs << QByteArray("lu/lv lu/lv");
    QTest::newRow("mixed") << u"Anna李"_qs << QByteArray("anna li");
    QTest::newRow("middle dot") << u"阿卜杜拉·买买提"_qs << QByteArray("a bo du la mai mai ti");
    QTest::newRow("full-width Latin") << u"Ｍａｒｙ王"_qs << QByteArray("mary wang");
    QTest::newRow("emoji") << u"王😀明"_qs << QByteArray("wang ming");
    QTest::newRow("unreadable character") << u"陈𠀾红"_qs << QByteArray("chen hong");
    // A digit in a name becomes a token of its own, after the Han syllables.
    QTest::newRow("digits are tokens of their own") << u"王二2"_qs << QByteArray("wang er 2");
    // Marks are removed from Latin letters, and ü also gets a v spelling, just as 吕 does.
    QTest::newRow("Latin letters with marks") << u"Søren Müller"_qs << QByteArray("soren muller/mvller");
    QTest::newRow("empty") << u""_qs << QByteArray();
    QTest::newRow("nothing readable") << u"😀"_qs << QByteArray();
}

void TestPinyinKeys::syllablesOfAName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, syllables);
    QCOMPARE(PinyinKeyMaker::shared().syllables(name), syllables);
}

// spellsSyllables() must cover the query with a run of adjacent tokens, each taking a non-empty
// prefix of one of its alternatives. For example, "zan" is z from "zhang" followed by "an".
void TestPinyinKeys::spellingRunsOfTokens_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("syllables");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty query") << QByteArray() << QByteArray("wang") << true;
    QTest::newRow("empty keys") << QByteArray("w") << QByteArray() << false;
    QTest::newRow("whole token") << QByteArray("wang") << QByteArray("wang") << true;
    QTest::newRow("longer than the token") << QByteArray("wangx") << QByteArray("wang") << false;
    QTest::newRow("second alternative, then next token")
        << QByteArray("shantian") << QByteArray("dan/shan tian") << true;
    // After "d" from "dan", the rest "han" would have to come from a next token; a token cannot
    // start in one alternative and go on in another.
    QTest::newRow("alternatives are not mixed") << QByteArray("dhan") << QByteArray("dan/shan") << false;
    QTest::newRow("run must be consecutive") << QByteArray("ab") << QByteArray("a x b") << false;
    QTest::newRow("a later run") << QByteArray("xb") << QByteArray("a x b") << true;
    // "zhang" must be taken whole here so that "an" is left for the second token.
    QTest::newRow("backtracking over a long prefix") << QByteArray("zhangan")
                                                     << QByteArray("zhang an") << true;
    QTest::newRow("short prefix where the long one fails") << QByteArray("zan") << QByteArray("zhang an") << true;
    // A 63-byte query matching a 63-byte token succeeds; at 64 bytes the match fails even though
    // query and token are equal, which marks the length limit.
    QTest::newRow("63 letters fit") << QByteArray(63, 'a') << QByteArray(63, 'a') << true;
    QTest::newRow("64 letters are too long") << QByteArray(64, 'a') << QByteArray(64, 'a') << false;
}

void TestPinyinKeys::spellingRunsOfTokens()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, syllables);
    QFETCH(bool, expected);
    QCOMPARE(spellsSyllables(query, syllables), expected);
}

// Normalisation lowercases, drops ASCII and ideographic spaces, folds full-width forms to ASCII,
// removes the kinds of dot shown and keeps characters outside the BMP whole.
void TestPinyinKeys::normalisedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("case and spaces") << u" Wang Xiao "_qs << u"wangxiao"_qs;
    QTest::newRow("ideographic space") << u"王\u3000小明"_qs << u"王小明"_qs;
    QTest::newRow("full-width letters and digits") << u"ＡＢｃ１２"_qs << u"abc12"_qs;
    // Four different dot characters are all removed, so names written with any of them compare
    // equal.
    QTest::newRow("middle dots") << u"阿·买•提・拉･木"_qs << u"阿买提拉木"_qs;
    QTest::newRow("characters outside the BMP kept") << u"陈𠀾😀"_qs << u"陈𠀾😀"_qs;
}

void TestPinyinKeys::normalisedText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(normalizeSearchText(text), expected);
}

void TestPinyinKeys::numberKeysKeepNumbersApart()
{
    // The test expects each number to keep only its digits (full-width ones folded), numbers with
    // no digit left out, and the rest joined by one space.
    QCOMPARE(numberKeys({u"010-6234 5678"_qs, u""_qs, u"无"_qs, u"１２３"_qs}), QByteArray("01062345678 123"));
    QCOMPARE(numberKeys({}), QByteArray());
}

namespace {

// The names where syllables() and syllablesReadWhole() differ, with both keys; at most ten, one a line.
QString disagreements(const PinyinKeyMaker& maker, const QStringList& names)
{
    QStringList out;
    for (const QString& name : names) {
        const QByteArray fast = maker.syllables(name);
        const QByteArray whole = maker.syllablesReadWhole(name);
        if (fast != whole && out.size() < 10)
            out << name + u": "_qs + QString::fromLatin1(fast) + u" | whole: "_qs + QString::fromLatin1(whole);
    }
    return out.join(u'\n');
}

// Names as a class book meets them and as a careless file holds them: common and polyphonic surnames, the
// characters ICU reads by their neighbours beside their partners and beside others, Latin in both cases and in full
// width, digits, dots and spaces of several kinds, ü written three ways, extension and unreadable characters, emoji,
// marks, private use and format characters, compatibility ideographs, lone surrogates, and names longer than the 64
// characters that are read.
QStringList generatedNames(int count)
{
    const QStringList pieces = QStringLiteral(
        "王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 欧阳 司马 诸葛 上官 长孙 "
        "单 曾 乐 解 仇 查 区 朴 盖 缪 覃 召 翟 尉 卜 种 吕 绿 女 略 "
        "藏 文 重 庆 沈 阳 秘 鲁 行 长 朝 发 传 "
        "伟 芳 娜 秀 英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 博 子 涵 梓 轩 欣 怡 〇 々 "
        "Anna Li JOHN smith Ü ü u\u0308 Müller Søren é Æ ß "
        "Ｍａｒｙ ＡＢ １２ 0 7 42 · ・ • ‧ - . ' ( ) , 、 。 ！ \u3000 \u00A0 "
        "𠀾 𠇔 𪚥 丷 😀 👍🏽 ❤\uFE0F ㈠ ㊫ ㍘ ½ Ⅻ 가 か Ω \uF972 \uF9A8 \uE000 \u200D")
                                   .split(u' ');
    // A fixed seed makes the same names on every run, so a failure can be reproduced.
    std::mt19937 random(20261214);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name;
        // Each name has two to four pieces, and after any piece there is a one-in-eight chance of
        // a space.
        const int length = 2 + int(random() % 3);
        for (int k = 0; k < length; ++k) {
            name += pieces[random() % pieces.size()];
            if (random() % 8 == 0)
                name += u' ';
        }
        names << name;
    }
    // The pairs read by context, spaced as the rule allows and as it does not, and turned round.
    names << u"沈阳"_qs << u"沈 阳"_qs << u"沈  阳"_qs << u"沈\u3000阳"_qs << u"藏文"_qs << u"重庆"_qs << u"秘鲁"_qs
          << u"阳沈"_qs << u"沈小阳"_qs << u"沈·阳"_qs << u"\uF972阳"_qs << u"Li沈阳明"_qs;
    // Cut at 64 characters: through a surrogate pair, between a context pair.
    names << QString(63, u'王') + u"𠀾"_qs << QString(63, u'李') + u"沈阳"_qs << QString(70, u'a') + u"李"_qs;
    // Lone surrogates: a high one at the end, a low one at the start, and a low-high pair in the
    // wrong order between two ideographs.
    names << u"张"_qs + QChar(0xD840) << QChar(0xDC3E) + u"李"_qs << u"王"_qs + QChar(0xDC3E) + QChar(0xD840) + u"明"_qs;
    return names;
}

} // namespace

// The three ranges hold 6592, 20992 and 512 code points, 28096 single-character names in all, each
// compared between the per-character and whole-name readings.
void TestPinyinKeys::tableReadsEveryIdeographAsTheWholeName()
{
    // A maker of its own, so that each character is read into its table here, alone.
    const PinyinKeyMaker maker;
    QStringList names;
    const std::pair<int, int> blocks[] = {{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}};
    for (const auto& [first, last] : blocks) {
        for (int c = first; c <= last; ++c)
            names << QString(QChar(c));
    }
    QCOMPARE(disagreements(maker, names), QString());
    // Not two empty keys: nearly every one of them has a reading.
    const qsizetype read = std::count_if(names.cbegin(), names.cend(),
                                         [&](const QString& name) { return !maker.syllables(name).isEmpty(); });
    // Over 27000 of the 28096 must have a non-empty key; otherwise agreement could come from two
    // empty readings.
    QVERIFY2(read > 27000, qPrintable(QString::number(read)));
}

// The names cover the samples, the format cases, each surname read otherwise in first, last and
// space-led position, and 4000 generated names.
void TestPinyinKeys::tableReadsNamesAsTheWholeName()
{
    QStringList names = allNames();
    names << u"吕绿"_qs << u"王二2"_qs << u"Søren Müller"_qs << u"😀"_qs;
    for (QChar c : surnamesReadOtherwise())
        names << c + u"小明"_qs << u"王小"_qs + c << u" "_qs + c + u"小明"_qs;
    names += generatedNames(4000);

    // A fresh maker starts with an empty table, so the first pass reads each character as it first
    // appears.
    const PinyinKeyMaker maker;
    QCOMPARE(disagreements(maker, names), QString());
    // Again, from a table that has read every character already.
    QCOMPARE(disagreements(maker, names), QString());
}

// The table reads each ideograph alone, apart from the pairs it knows. Han-Latin's rules hold what it reads by the
// characters around it: each rule that is not one character (or one set of them) going to its reading is one of
// those pairs, or one that puts a space between an ideograph and a letter.
void TestPinyinKeys::onlyTheKnownRulesReadByContext()
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Transliterator> hanLatin(
        icu::Transliterator::createInstance(icu::UnicodeString(u"Han-Latin"), UTRANS_FORWARD, status));
    QVERIFY(U_SUCCESS(status) && hanLatin);
    icu::UnicodeString source;
    hanLatin->toRules(source, true);
    const QStringList rules =
        QStringView(source.getBuffer(), source.length()).toString().split(u'\n', Qt::SkipEmptyParts);

    // A rule that rewrites one escaped character, or one bracketed set, to a reading with no
    // braces, which means it has no context.
    const QRegularExpression oneToReading(uR"(^(\[[^{}]*\]|\\u[0-9A-F]{4}|\\U[0-9A-F]{8}) > [^{}]*;$)"_qs);
    // The braced ideograph is rewritten when it is followed, with an optional quoted space in
    // between, by the second ideograph as context; the captures give the two code points in hex.
    const QRegularExpression contextPair(uR"(^\{\\u([0-9A-F]{4})\}' '\?\\u([0-9A-F]{4}) > [a-z\\0-9A-F]+;$)"_qs);
    QStringList pairs;
    QStringList others;
    qsizetype readings = 0;
    for (const QString& rule : rules) {
        // Lines starting with "::" name transforms or filters rather than rewriting anything, so
        // they are skipped.
        if (rule.startsWith(u"::"_qs))
            continue;
        if (oneToReading.match(rule).hasMatch()) {
            ++readings;
        } else if (const QRegularExpressionMatch m = contextPair.match(rule); m.hasMatch()) {
            pairs << QString(QChar(m.captured(1).toUShort(nullptr, 16))) + QChar(m.captured(2).toUShort(nullptr, 16));
        } else if (!rule.endsWith(u"> ' ';"_qs)) {
            others << rule;
        }
    }
    // More than 1000 matches shows the patterns still fit ICU's rule format, so an empty others
    // list is meaningful.
    QVERIFY2(readings > 1000, qPrintable(QString::number(readings)));
    QCOMPARE(others, QStringList());
    pairs.sort();
    // Both lists are sorted, so the comparison does not depend on ICU's rule order.
    QStringList known{u"藏文"_qs, u"重庆"_qs, u"沈阳"_qs, u"秘鲁"_qs};
    known.sort();
    QCOMPARE(pairs, known);
}

// Each row gives an earlier query, a later one, and whether the later is expected to narrow the
// earlier after normalisation.
void TestPinyinKeys::aNarrowerQueryFindsNoOneTheEarlierMissed_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("later");
    QTest::addColumn<bool>("narrows");

    QTest::newRow("pinyin typed on") << u"w"_qs << u"wangxm"_qs << true;
    QTest::newRow("initials typed on") << u"x"_qs << u"xm"_qs << true;
    QTest::newRow("characters typed on") << u"王"_qs << u"王小"_qs << true;
    QTest::newRow("digits typed on") << u"13"_qs << u"139"_qs << true;
    QTest::newRow("a number written with its signs") << u"010"_qs << u"010-6"_qs << true;
    // "An" and "ANNA " normalise to "an" and "anna", so the later query extends the earlier.
    QTest::newRow("case and spaces as normalised") << u"An"_qs << u"ANNA "_qs << true;
    QTest::newRow("deleted back") << u"wang"_qs << u"wan"_qs << false;
    QTest::newRow("another start") << u"wang"_qs << u"xwang"_qs << false;
    QTest::newRow("from everyone") << u""_qs << u"w"_qs << false;
    // A lone sign and a sign followed by a digit or letter are searched differently, so the later
    // query cannot be held to the earlier one's results.
    QTest::newRow("a sign that became a number") << u"+"_qs << u"+8"_qs << false;
    QTest::newRow("a sign that became a spelling") << u"'"_qs << u"'w"_qs << false;
    QTest::newRow("the same query") << u"wxm"_qs << u"wxm"_qs << true;
}

// Beyond the claimed answer, every prefix of later from earlier's length up to its full length is
// checked. For each prefix that narrows() earlier, all names it finds must be among those earlier
// found.
void TestPinyinKeys::aNarrowerQueryFindsNoOneTheEarlierMissed()
{
    QFETCH(QString, earlier);
    QFETCH(QString, later);
    QFETCH(bool, narrows);
    QCOMPARE(PersonQuery(later).narrows(PersonQuery(earlier)), narrows);
    // Whatever is claimed, every step typed on from `earlier` that narrows it finds only people it found.
    const QStringList before = found(earlier);
    for (qsizetype n = earlier.size(); n <= later.size(); ++n) {
        const QString step = later.left(n);
        if (!PersonQuery(step).narrows(PersonQuery(earlier)))
            continue;
        for (const QString& name : found(step))
            QVERIFY2(before.contains(name), qPrintable(step + u" finds "_qs + name + u", "_qs + earlier + u" not"_qs));
    }
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, without a GUI. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestPinyinKeys)
#include "tst_pinyinkeys.moc"
