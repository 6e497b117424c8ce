#include "core/intro/RtfReader.h"

#include "DocumentProbe.h"

#include <QFile>
#include <QTextDocument>
#include <QtTest>

using namespace mb;
using namespace mb::test;

namespace {

// Joins paragraphs with '|'. On failure it returns a "<failed: ...>" string holding the status
// text instead of stopping, so a parse error appears in the QCOMPARE diff.
QString read(const QByteArray& rtf, QTextDocument& doc)
{
    const Status st = readRtf(rtf, &doc);
    if (!st)
        return QStringLiteral("<failed: %1>").arg(st.toString());
    return paragraphs(doc).join(QLatin1Char('|'));
}

// Uses a fresh document for each call, so nothing carries over between rows.
QString readText(const QByteArray& rtf)
{
    QTextDocument doc;
    return read(rtf, doc);
}

// Returns an empty array when the file cannot be opened. Callers check for empty, so a missing
// fixture fails loudly.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(MEMORYBOOK_TEST_DATA "/intro/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    void recognisesRtf_data();
    void recognisesRtf();
    void refusesWhatIsNotRtfAndKeepsTheDocument();
    void codePageBytes_data();
    void codePageBytes();
    void unicodeAndFallbackSkipping_data();
    void unicodeAndFallbackSkipping();
    void fontNames_data();
    void fontNames();
    void destinations_data();
    void destinations();
    void characterFormatting_data();
    void characterFormatting();
    void associatedPropertiesDescribeEastAsianText();
    void paragraphs_data();
    void paragraphs();
    void paragraphFormatting_data();
    void paragraphFormatting();
    void replacesThePreviousContent();
    void malformedInput_data();
    void malformedInput();
    void stopsAtThePieceLimit_data();
    void stopsAtThePieceLimit();
    void libreOfficeDocument();
    void ourFileResavedByLibreOffice();
    void classicCodePageDocument();
    void abiWordDocumentEndsWithItsLastParagraph();
};

// Leading whitespace or a UTF-8 mark may come before "{\rtf". Text before the header, another
// opening control word, or a truncated header is rejected.
void TestRtfReader::recognisesRtf_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("rtf");
    QTest::newRow("plain header") << QByteArray("{\\rtf1\\ansi x}") << true;
    QTest::newRow("white space first") << QByteArray(" \r\n\t{\\rtf1 x}") << true;
    QTest::newRow("utf-8 mark first") << QByteArray("\xEF\xBB\xBF{\\rtf1 x}") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("hello {\\rtf1}") << false;
    QTest::newRow("other group") << QByteArray("{\\html x}") << false;
    QTest::newRow("cut short") << QByteArray("{\\rt") << false;
}

void TestRtfReader::recognisesRtf()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, rtf);
    QCOMPARE(looksLikeRtf(data), rtf);
}

void TestRtfReader::refusesWhatIsNotRtfAndKeepsTheDocument()
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("原来的文字"));
    // The check must happen before the document is cleared: a refused input returns NotRtf and
    // leaves the old text in place.
    const Status st = readRtf("just some text", &doc);
    QVERIFY(!st.isOk());
    QCOMPARE(st.code(), Status::Code::NotRtf);
    QCOMPARE(doc.toPlainText(), QStringLiteral("原来的文字"));
}

// Rows fix the order in which a code page is chosen. The current font's \fcharset or \cpg wins
// over \ansicpg, and charset 1 defers to the document's code page. With no code page, or one that
// is unknown, 936 is used.
void TestRtfReader::codePageBytes_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("document code page 936")
        << QByteArray("{\\rtf1\\ansi\\ansicpg936 \\'d5\\'c5\\'c8\\'fd}") << QStringLiteral("张三");
    QTest::newRow("936 when none is given")
        << QByteArray("{\\rtf1\\ansi \\'d1\\'a7\\'d0\\'a3}") << QStringLiteral("学校");
    // Unescaped bytes above 0x7F in the text are decoded with the current code page, just as \'hh
    // escapes are.
    QTest::newRow("raw bytes in the text") << QByteArray("{\\rtf1\\ansi \xd5\xc5\xc8\xfd}") << QStringLiteral("张三");
    // Four escaped bytes must be gathered into one GB18030 sequence before decoding, or the single
    // character would be lost.
    QTest::newRow("four-byte GB18030") << QByteArray("{\\rtf1\\ansi\\ansicpg936 \\'95\\'32\\'82\\'36}")
                                       << QStringLiteral("𠀀");
    QTest::newRow("document code page 1252")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}") << QStringLiteral("café");
    QTest::newRow("font charset overrides the document")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset134 "
                      "SimSun;}}\\f1 \\'d5\\'c5\\f0 \\'e9}")
        << QStringLiteral("张é");
    // With no \f, the \deff font's charset applies. \plain returns to that font, so the bytes
    // after it still use charset 134.
    QTest::newRow("default font's charset")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f1\\fcharset134 "
                      "SimSun;}}\\'d5\\'c5\\plain \\'c8\\'fd}")
        << QStringLiteral("张三");
    QTest::newRow("big5 font") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0 \\'b1\\'69}")
                               << QStringLiteral("張");
    QTest::newRow("shift-jis font") << QByteArray(
                                           "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0}")
                                    << QStringLiteral("あ");
    QTest::newRow("korean font") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset129 Batang;}}\\f0 \\'c7\\'d1}")
                                 << QStringLiteral("한");
    QTest::newRow("code page of a font entry")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\cpg1251 X;}}\\f0 \\'c0}") << QStringLiteral("А");
    QTest::newRow("charset 1 means the document's")
        << QByteArray("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset1 X;}}\\f0 \\'d5\\'c5}")
        << QStringLiteral("张");
    QTest::newRow("unknown code page falls back to 936")
        << QByteArray("{\\rtf1\\ansi\\ansicpg98765 \\'d5\\'c5}") << QStringLiteral("张");
    // Bytes waiting to be decoded must be flushed when the font changes, so that each byte pair is
    // decoded with its own font's code page.
    QTest::newRow("font change between bytes")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset134 "
                      "B;}}\\f1\\'d5\\'c5\\f0\\'e9\\f1\\'c8\\'fd}")
        << QStringLiteral("张é三");
}

void TestRtfReader::codePageBytes()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

void TestRtfReader::unicodeAndFallbackSkipping_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("one fallback character by default")
        << QByteArray("{\\rtf1 \\u24352?\\u19977?}") << QStringLiteral("张三");
    QTest::newRow("two fallback bytes") << QByteArray("{\\rtf1\\uc2\\u24352\\'d5\\'c5x}") << QStringLiteral("张x");
    QTest::newRow("no fallback") << QByteArray("{\\rtf1\\uc0\\u24352x}") << QStringLiteral("张x");
    QTest::newRow("fallback inside a text run") << QByteArray("{\\rtf1\\uc2\\u24352ab cd}") << QStringLiteral("张 cd");
    // Negative values are read modulo 65536: -200 + 65536 = 65336 = U+FF38, the full-width X.
    QTest::newRow("negative numbers above 32767") << QByteArray("{\\rtf1 \\u-200?}") << QStringLiteral("Ｘ");
    // \par is taken as the one fallback unit, so no paragraph break appears.
    QTest::newRow("a control word counts as one") << QByteArray("{\\rtf1 \\u24352\\par x}") << QStringLiteral("张x");
    QTest::newRow("skipping ends with the group")
        << QByteArray("{\\rtf1 {\\uc3\\u24352}abc}") << QStringLiteral("张abc");
    QTest::newRow("count belongs to the group")
        << QByteArray("{\\rtf1 {\\uc2\\u24352\\'d5\\'c5}\\u19977?}") << QStringLiteral("张三");
    // -10179 and -8704 become 0xD83D and 0xDE00, a high and low surrogate that must be joined into
    // one character.
    QTest::newRow("surrogate pair") << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QStringLiteral("😀");
    QTest::newRow("pair with the whole fallback after it")
        << QByteArray("{\\rtf1 \\uc0\\u-10179\\uc4\\u-8704\\'94\\'39\\'fc\\'36!}") << QStringLiteral("😀!");
    // CR and LF in the file are not fallback units, so the '?' after them is the one skipped.
    QTest::newRow("line breaks in the file are not counted")
        << QByteArray("{\\rtf1 \\u24352\r\n?x}") << QStringLiteral("张x");
    QTest::newRow("control characters are dropped") << QByteArray("{\\rtf1 a\\u1?\\u0?b}") << QStringLiteral("ab");
}

void TestRtfReader::unicodeAndFallbackSkipping()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

void TestRtfReader::fontNames_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("family");
    QTest::newRow("ascii") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 x}") << QStringLiteral("Arial");
    QTest::newRow("code page bytes") << QByteArray(
                                            "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0 x}")
                                     << QStringLiteral("宋体");
    QTest::newRow("unicode") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fnil \\u23435?\\u20307?;}}\\f0 x}")
                             << QStringLiteral("宋体");
    QTest::newRow("alternative name skipped")
        << QByteArray(
               "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset134{\\*\\panose 02010600030101010101}\\'cb\\'ce\\'cc\\'e5{\\*"
               "\\falt SimSun};}}\\f0 x}")
        << QStringLiteral("宋体");
    QTest::newRow("entries without groups")
        << QByteArray("{\\rtf1{\\fonttbl\\f0\\fswiss Arial;\\f1\\froman Times;}\\f1 x}") << QStringLiteral("Times");
    QTest::newRow("missing semicolon") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial}{\\f1 Courier}}\\f1 x}")
                                       << QStringLiteral("Courier");
    QTest::newRow("default font") << QByteArray("{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}x}")
                                  << QStringLiteral("Courier");
    QTest::newRow("unknown font number") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f7 x}") << QString();
}

void TestRtfReader::fontNames()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, family);
    QTextDocument doc;
    QCOMPARE(read(rtf, doc), QStringLiteral("x"));
    const QTextCharFormat f = formatOf(doc, QStringLiteral("x"));
    // Only the first family is compared; an empty list gives an empty string through value(0).
    const QStringList families = f.fontFamilies().toStringList();
    QCOMPARE(families.value(0), family);
}

// Every row expects only the body text. Content inside skipped destinations, including nested
// groups, must not leak into it.
void TestRtfReader::destinations_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("ignorable destination")
        << QByteArray("{\\rtf1 a{\\*\\unknownthing hidden {nested} text}b}") << QStringLiteral("ab");
    QTest::newRow("picture") << QByteArray("{\\rtf1 a{\\pict\\pngblip\\picw10 89504e470d0a1a0a}b}")
                             << QStringLiteral("ab");
    QTest::newRow("picture in a shape")
        << QByteArray("{\\rtf1 a{\\*\\shppict{\\pict\\pngblip 8950}}{\\nonshppict{\\pict\\wmetafile8 0100}}b}")
        << QStringLiteral("ab");
    // After "\bin6 " the next six raw bytes are "}}{\x\". They are skipped even though they look
    // like structure, and the '}' that follows closes the picture group, leaving "ab".
    QTest::newRow("binary data") << QByteArray("{\\rtf1 a{\\pict\\bin6 }}{\\x\\}b}") << QStringLiteral("ab");
    QTest::newRow("style sheet and info")
        << QByteArray("{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}body}")
        << QStringLiteral("body");
    QTest::newRow("header, footer and footnote")
        << QByteArray("{\\rtf1{\\header head}{\\footer foot}a{\\footnote note}b}") << QStringLiteral("ab");
    // A field shows only its \fldrslt. \fldinst is dropped with or without \*.
    QTest::newRow("field shows its result")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}")
        << QStringLiteral("link");
    QTest::newRow("field instruction without star")
        << QByteArray("{\\rtf1 {\\field{\\fldinst PAGE}{\\fldrslt 1}}}") << QStringLiteral("1");
    // An unknown control word without \* is ignored, but the text after it stays.
    QTest::newRow("unknown word without star is ignored")
        << QByteArray("{\\rtf1 {\\someword shown}}") << QStringLiteral("shown");
    // \v hides text until \v0 or the end of its group.
    QTest::newRow("hidden text") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << QStringLiteral("abd");
    QTest::newRow("stray star") << QByteArray("{\\rtf1 a\\*b}") << QStringLiteral("ab");
    QTest::newRow("escaped characters") << QByteArray("{\\rtf1 \\\\ \\{\\}}") << QStringLiteral("\\ {}");
    QTest::newRow("special characters")
        << QByteArray("{\\rtf1 a\\~b\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}")
        << QStringLiteral("a\u00A0b—–•‘’“”");
    // List number text in \pntext is kept, with its \tab turned into a tab character.
    QTest::newRow("list number text is kept")
        << QByteArray("{\\rtf1 {\\pntext 1.\\tab}item}") << QStringLiteral("1.\titem");
}

void TestRtfReader::destinations()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

// Each row names a word in the shared document and the string describe() gives for its format:
// family, size, style flags, then colour or "auto". Sizes come from \fs in half-points, so 40
// gives 20pt and 21 gives 10.5pt. The base of 12pt comes from the reader, not from the document's
// default font.
void TestRtfReader::characterFormatting_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("look");
    const QString base = QStringLiteral("宋体 12pt");
    QTest::newRow("normal") << QStringLiteral("normal") << base + QStringLiteral(" auto");
    QTest::newRow("bold") << QStringLiteral("bold") << base + QStringLiteral(" bold auto");
    QTest::newRow("bold off") << QStringLiteral("notbold") << base + QStringLiteral(" auto");
    QTest::newRow("italic") << QStringLiteral("italic") << base + QStringLiteral(" italic auto");
    QTest::newRow("underline") << QStringLiteral("under") << base + QStringLiteral(" underline auto");
    QTest::newRow("double underline") << QStringLiteral("double") << base + QStringLiteral(" underline auto");
    QTest::newRow("underline none") << QStringLiteral("ulnone") << base + QStringLiteral(" auto");
    QTest::newRow("strike") << QStringLiteral("strike") << base + QStringLiteral(" strike auto");
    QTest::newRow("double strike") << QStringLiteral("dstrike") << base + QStringLiteral(" strike auto");
    QTest::newRow("size") << QStringLiteral("big") << QStringLiteral("宋体 20pt auto");
    QTest::newRow("half point size") << QStringLiteral("wuhao") << QStringLiteral("宋体 10.5pt auto");
    QTest::newRow("colour") << QStringLiteral("red") << base + QStringLiteral(" #ff0000");
    QTest::newRow("automatic colour") << QStringLiteral("autocol") << base + QStringLiteral(" auto");
    // The colour table starts with an empty entry. So \cf0 and \cf9, which is past the end, both
    // mean automatic colour, and \cf1 is red.
    QTest::newRow("colour out of range") << QStringLiteral("nocol") << base + QStringLiteral(" auto");
    QTest::newRow("font") << QStringLiteral("arial") << QStringLiteral("Arial 12pt auto");
    QTest::newRow("group restores") << QStringLiteral("after") << base + QStringLiteral(" auto");
    // \plain comes after \b\i\fs40\cf1 in the same group and undoes all of them.
    QTest::newRow("plain resets") << QStringLiteral("plained") << base + QStringLiteral(" auto");
    QTest::newRow("everything") << QStringLiteral("all")
                                << QStringLiteral("Arial 14pt bold italic underline strike #008000");
}

void TestRtfReader::characterFormatting()
{
    QFETCH(QString, needle);
    QFETCH(QString, look);
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 "
        "Arial;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\\pard\\plain normal {\\b bold \\b0 "
        "notbold}{\\i italic}{\\ul under}{\\uldb double}{\\ul\\ulnone ulnone}{\\strike strike}{\\striked1 dstrike}"
        "{\\fs40 big}{\\fs21 wuhao}{\\cf1 red}{\\cf1\\cf0 autocol}{\\cf9 nocol}{\\f1 "
        "arial}{\\b\\i\\ul\\strike\\fs28\\f1\\cf2 "
        "all} after {\\b\\i\\fs40\\cf1\\plain plained}\\par}";
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Courier"), 30)); // nothing may come from the document's default
    QVERIFY(readRtf(rtf, &doc).isOk());
    // formatOf finds the run that holds the word. An invalid format means the word was not found,
    // and the needle is printed.
    const QTextCharFormat f = formatOf(doc, needle);
    QVERIFY2(f.isValid(), qPrintable(needle));
    QCOMPARE(describe(f, doc.defaultFont()), look);
}

void TestRtfReader::associatedPropertiesDescribeEastAsianText()
{
    // As word processors write Chinese runs: the East Asian font, size and bold after \dbch, complex-script
    // properties after \rtlch, which must not leak into the text, and high-ANSI bytes after \hich.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
        "{\\f2\\fnil\\fcharset0 Tahoma;}}"
        "\\pard\\plain {\\dbch\\afs32\\ab\\af1\\dbch \\u23398\\'3f\\u26657\\'3f}"
        "{\\rtlch\\af2\\afs40\\ab \\ltrch\\loch Latin}"
        "{\\hich\\af2\\loch\\fs24\\f0\\loch 1950}"
        "{\\loch\\af2\\hich\\af2\\dbch\\af1\\loch\\f0 mixed\\hich\\f0 \\'e9\\loch\\f0 }"
        "{\\loch\\af0\\hich\\af0\\dbch\\f1 \\'d5\\'c5}\\par}";
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc), QStringList{QStringLiteral("学校Latin1950mixedé张")});
    // \afs32 and \ab after \dbch give the Chinese run 16pt bold in font 1.
    QCOMPARE(describe(formatOf(doc, QStringLiteral("学")), doc.defaultFont()), QStringLiteral("宋体 16pt bold auto"));
    // The size and bold given after \rtlch must not reach "Latin", which keeps the default font at
    // 12pt.
    QCOMPARE(describe(formatOf(doc, QStringLiteral("Latin")), doc.defaultFont()), QStringLiteral("Times 12pt auto"));
    QCOMPARE(describe(formatOf(doc, QStringLiteral("1950")), doc.defaultFont()), QStringLiteral("Times 12pt auto"));
    QCOMPARE(describe(formatOf(doc, QStringLiteral("mixed")), doc.defaultFont()), QStringLiteral("Times 12pt auto"));
    // \dbch\f1 selects font 1 for its code page bytes at the default size.
    QCOMPARE(describe(formatOf(doc, QStringLiteral("张")), doc.defaultFont()), QStringLiteral("宋体 12pt auto"));
}

// Each \par ends a paragraph, and text with no mark after it becomes the last paragraph. A lone
// final \par adds no empty paragraph, but two in a row do. An empty body still yields one empty
// paragraph.
void TestRtfReader::paragraphs_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("mark after each") << QByteArray("{\\rtf1 a\\par b\\par}") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("no mark after the last") << QByteArray("{\\rtf1 a\\par b}") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("empty last paragraph") << QByteArray("{\\rtf1 a\\par\\par}") << QStringList{u"a"_qs, QString()};
    QTest::newRow("empty paragraphs between")
        << QByteArray("{\\rtf1 a\\par\\par\\par b\\par}") << QStringList{u"a"_qs, QString(), QString(), u"b"_qs};
    QTest::newRow("only a mark") << QByteArray("{\\rtf1 \\par}") << QStringList{QString()};
    QTest::newRow("nothing") << QByteArray("{\\rtf1 }") << QStringList{QString()};
    // \line is a break inside the paragraph, U+2028, not a new paragraph.
    QTest::newRow("line break") << QByteArray("{\\rtf1 a\\line b}") << QStringList{u"a\u2028b"_qs};
    QTest::newRow("tab") << QByteArray("{\\rtf1 a\\tab b}") << QStringList{u"a\tb"_qs};
    // A backslash followed by LF or CRLF is a paragraph break. Bare CR and LF in the file are
    // ignored.
    QTest::newRow("backslash and newline")
        << QByteArray("{\\rtf1 a\\\nb\\\r\nc}") << QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
    QTest::newRow("file line breaks are not text") << QByteArray("{\\rtf1 a\r\nb\nc}") << QStringList{u"abc"_qs};
    // \sect and \page end paragraphs, \cell becomes a tab, and \row ends the paragraph: "c\cell
    // d\cell\row" gives "c\td\t".
    QTest::newRow("sections, pages and rows") << QByteArray("{\\rtf1 a\\sect b\\page c\\cell d\\cell\\row e}")
                                              << QStringList{u"a"_qs, u"b"_qs, u"c\td\t"_qs, u"e"_qs};
    // A break right after a paragraph mark ends no paragraph of its own.
    QTest::newRow("section closed after the last mark")
        << QByteArray("{\\rtf1 a\\par b\\par\r\n\\sect\r\n}") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("two sections, each closed after its mark")
        << QByteArray("{\\rtf1 \\sectd a\\par\\sect\\sectd b\\par\\sect }") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("empty paragraph before a section break")
        << QByteArray("{\\rtf1 a\\par\\par\\sect }") << QStringList{u"a"_qs, QString()};
    QTest::newRow("section break ends the text before it")
        << QByteArray("{\\rtf1 a\\sect}") << QStringList{u"a"_qs};
    QTest::newRow("section break before any text") << QByteArray("{\\rtf1 \\sect a}") << QStringList{u"a"_qs};
    QTest::newRow("page break at the start of a paragraph")
        << QByteArray("{\\rtf1 a\\par\\page b\\par}") << QStringList{u"a"_qs, u"b"_qs};
    // \page at the start of a paragraph adds nothing, but the \par after it ends an empty
    // paragraph.
    QTest::newRow("page break alone in its paragraph")
        << QByteArray("{\\rtf1 a\\par\\page\\par b}") << QStringList{u"a"_qs, QString(), u"b"_qs};
    // A \par hidden by \v is dropped, so "a" and "b" join.
    QTest::newRow("hidden mark joins") << QByteArray("{\\rtf1 a{\\v\\par}b}") << QStringList{u"ab"_qs};
}

void TestRtfReader::paragraphs()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, expected);
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc), expected);
}

// paragraphFormats gives alignment, left, right and first-line indent for each paragraph.
// Properties last until \pard, and one given before unmarked final text still applies to it.
void TestRtfReader::paragraphFormatting_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("alignments")
        << QByteArray("{\\rtf1 \\pard\\qc c\\par\\pard\\qr r\\par\\pard\\qj j\\par\\pard l\\par}")
        << QStringList{u"center left=0 right=0 indent=0"_qs, u"right left=0 right=0 indent=0"_qs,
                       u"justify left=0 right=0 indent=0"_qs, u"left left=0 right=0 indent=0"_qs};
    QTest::newRow("kept until pard") << QByteArray("{\\rtf1 \\qc a\\par b\\par\\pard c}")
                                     << QStringList{u"center left=0 right=0 indent=0"_qs,
                                                    u"center left=0 right=0 indent=0"_qs,
                                                    u"left left=0 right=0 indent=0"_qs};
    QTest::newRow("last paragraph without a mark")
        << QByteArray("{\\rtf1 a\\par\\qr b}")
        << QStringList{u"left left=0 right=0 indent=0"_qs, u"right left=0 right=0 indent=0"_qs};
    // Twips are divided by 15: 720 gives 48, 360 gives 24 and -150 gives -10.
    QTest::newRow("indents in twips") << QByteArray("{\\rtf1 \\li720\\ri360\\fi-150 a\\par}")
                                      << QStringList{u"left left=48 right=24 indent=-10"_qs};
    // Oversized values are limited to 2112 instead of overflowing.
    QTest::newRow("absurd indents are limited")
        << QByteArray("{\\rtf1 \\li999999999 a\\par}") << QStringList{u"left left=2112 right=0 indent=0"_qs};
}

void TestRtfReader::paragraphFormatting()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, expected);
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc).isOk());
    QCOMPARE(paragraphFormats(doc), expected);
}

void TestRtfReader::replacesThePreviousContent()
{
    QTextDocument doc;
    // The old content is centred and bold, so each check below proves that its paragraphs,
    // alignment and character format are all gone.
    doc.setHtml(QStringLiteral("<p align=center><b>old</b></p><p>second</p>"));
    QVERIFY(readRtf("{\\rtf1 new}", &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc), QStringList{u"new"_qs});
    QCOMPARE(paragraphFormats(doc), QStringList{u"left left=0 right=0 indent=0"_qs});
    QVERIFY(!formatOf(doc, u"new"_qs).font().bold());
    QVERIFY(!doc.isUndoAvailable()); // the load is not an edit to undo
}

// Broken input never fails the read; what was read up to the damage is kept. Reading ends with the
// outermost group, so extra braces or a second document are ignored.
void TestRtfReader::malformedInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("header only") << QByteArray("{\\rtf") << QString();
    QTest::newRow("group never closed") << QByteArray("{\\rtf1 abc") << u"abc"_qs;
    QTest::newRow("too many closing braces") << QByteArray("{\\rtf1 abc}}}} more") << u"abc"_qs;
    QTest::newRow("text after the document") << QByteArray("{\\rtf1 abc}{\\rtf1 def}") << u"abc"_qs;
    QTest::newRow("cut after backslash") << QByteArray("{\\rtf1 a\\") << u"a"_qs;
    QTest::newRow("cut after quote") << QByteArray("{\\rtf1 a\\'") << u"a"_qs;
    QTest::newRow("cut inside hex") << QByteArray("{\\rtf1 a\\'4") << u"a"_qs;
    // A \' followed by no valid hex is dropped, and the letters after it stay as text.
    QTest::newRow("bad hex") << QByteArray("{\\rtf1 a\\'zzb}") << u"azzb"_qs;
    QTest::newRow("cut inside a DBCS pair") << QByteArray("{\\rtf1 a\\'d5") << u"a"_qs;
    QTest::newRow("huge numbers") << QByteArray("{\\rtf1\\fs99999999999999999999 a\\u99999999999 b\\uc99999999 c}")
                                  << u"ac"_qs;
    QTest::newRow("negative counts") << QByteArray("{\\rtf1\\uc-5\\u24352 a\\bin-3 b}") << u"张ab"_qs;
    QTest::newRow("binary past the end") << QByteArray("{\\rtf1 a\\bin999999 xyz}") << u"a"_qs;
    // 100000 nested groups must be read without recursion limits, and text both inside and after
    // them is kept.
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') +
                                         "y}"
                                  << u"xy"_qs;
    QTest::newRow("deep nesting never closed") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "x" << u"x"_qs;
    QTest::newRow("very long control word") << QByteArray("{\\rtf1 a\\") + QByteArray(10000, 'q') + " b}" << u"ab"_qs;
    QTest::newRow("nul bytes") << QByteArray("{\\rtf1 a\0b}", 11) << u"ab"_qs;
    QTest::newRow("colour table garbage")
        << QByteArray("{\\rtf1{\\colortbl;\\red999\\green-4\\blue;;;}\\cf1 a}") << u"a"_qs;
    QTest::newRow("font table garbage") << QByteArray("{\\rtf1{\\fonttbl{\\f-9\\fcharset99999 ;}{{{\\f}}};}\\f-9 a}")
                                        << u"a"_qs;
    // \pict in the top-level group does not hide the text that follows it.
    QTest::newRow("destination at top level") << QByteArray("{\\rtf1\\pict a}") << u"a"_qs;
    // U+FFFC and U+FDD0, which QTextDocument uses for objects and frames, are dropped. U+FFFD is
    // kept.
    QTest::newRow("structure characters in text")
        << QByteArray("{\\rtf1 a\\u65532?\\u64976?\\u65533?b}") << u"a\uFFFDb"_qs;
    // U+2029 becomes a real paragraph break, which read() shows as '|'.
    QTest::newRow("paragraph separator character") << QByteArray("{\\rtf1 a\\u8233?b}") << u"a|b"_qs;
}

void TestRtfReader::malformedInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

// With RtfReadLimits{3} reading stops early but still returns Ok. In "runs", 'a', bold 'b' and 'c'
// fill the limit, so italic 'd' and 'e' are dropped.
void TestRtfReader::stopsAtThePieceLimit_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 a\\par b\\par c\\par d\\par}") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("runs") << QByteArray("{\\rtf1 a{\\b b}c{\\i d}e}") << QStringList{u"abc"_qs};
    QTest::newRow("empty paragraphs") << QByteArray("{\\rtf1 \\par\\par\\par\\par\\par\\par}")
                                      << QStringList{QString(), QString(), QString(), QString()};
}

void TestRtfReader::stopsAtThePieceLimit()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, expected);
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc, RtfReadLimits{3}).isOk());
    QCOMPARE(mb::test::paragraphs(doc), expected);
}

void TestRtfReader::libreOfficeDocument()
{
    // A real document saved by a word processor checks fonts, sizes, styles, colour and alignment
    // all together.
    const QByteArray rtf = fixture("libreoffice-formatted.rtf");
    QVERIFY(!rtf.isEmpty());
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc),
             (QStringList{u"学校简介"_qs, u"我们的学校创建于1950年，粗体斜体下划线删除线红色Arial 20"_qs,
                          u"落款：初三（2）班"_qs}));
    QCOMPARE(alignmentName(doc.begin().blockFormat().alignment()), u"center"_qs);
    QCOMPARE(alignmentName(doc.lastBlock().blockFormat().alignment()), u"right"_qs);
    const QFont base = doc.defaultFont();
    QCOMPARE(describe(formatOf(doc, u"学校简介"_qs), base), u"WenQuanYi Zen Hei 16pt bold auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"我们"_qs), base), u"WenQuanYi Zen Hei 12pt auto"_qs);
    QVERIFY(formatOf(doc, u"粗体"_qs).font().bold());
    QVERIFY(formatOf(doc, u"斜体"_qs).font().italic());
    QVERIFY(formatOf(doc, u"下划线"_qs).font().underline());
    QVERIFY(formatOf(doc, u"删除线"_qs).font().strikeOut());
    QCOMPARE(formatOf(doc, u"红色"_qs).foreground().color(), QColor(255, 0, 0));
    QCOMPARE(describe(formatOf(doc, u"Arial 20"_qs), base), u"Arial 20pt auto"_qs);
}

void TestRtfReader::ourFileResavedByLibreOffice()
{
    // Written by this program, opened and saved again by a word processor: font names in Shift_JIS bytes,
    // Chinese formatting as associated properties.
    const QByteArray rtf = fixture("libreoffice-resaved.rtf");
    QVERIFY(!rtf.isEmpty());
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc),
             (QStringList{u"学校简介"_qs, u"我们的学校创建于1950年，粗体斜体下划线删除线红色Arial 20 😀 é{\\}"_qs,
                          u"落款：初三（2）班\u2028二〇二六年"_qs}));
    // The middle paragraph's first-line indent survives the resave as 28.
    QCOMPARE(paragraphFormats(doc),
             (QStringList{u"center left=0 right=0 indent=0"_qs, u"left left=0 right=0 indent=28"_qs,
                          u"right left=0 right=0 indent=0"_qs}));
    const QFont base = doc.defaultFont();
    QCOMPARE(describe(formatOf(doc, u"学校简介"_qs), base), u"楷体_GB2312 16pt bold auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"我们"_qs), base), u"宋体 9pt auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"粗体"_qs), base), u"宋体 9pt bold auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"斜体"_qs), base), u"宋体 9pt italic auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"下划线"_qs), base), u"宋体 9pt underline auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"删除线"_qs), base), u"宋体 9pt strike auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"红色"_qs), base), u"宋体 9pt #ff0000"_qs);
    QCOMPARE(describe(formatOf(doc, u"Arial 20"_qs), base), u"Arial 20pt auto"_qs);
}

void TestRtfReader::classicCodePageDocument()
{
    // The way older word processors write Chinese: code page bytes only, no \uN.
    const QByteArray rtf = fixture("codepage-936.rtf");
    QVERIFY(!rtf.isEmpty());
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc), (QStringList{u"学校简介"_qs, u"张三，李四。"_qs}));
    QCOMPARE(describe(formatOf(doc, u"学校"_qs), doc.defaultFont()), u"宋体 16pt bold auto"_qs);
    QCOMPARE(describe(formatOf(doc, u"张三"_qs), doc.defaultFont()), u"楷体_GB2312 10.5pt #0000ff"_qs);
    QCOMPARE(alignmentName(doc.begin().blockFormat().alignment()), u"center"_qs);
}

// AbiWord closes the document's section after the last paragraph mark.
void TestRtfReader::abiWordDocumentEndsWithItsLastParagraph()
{
    const QByteArray rtf = fixture("abiword-two-paragraphs.rtf");
    // Confirms that the fixture really ends with a section closed after the last mark, so the test
    // covers that case.
    QVERIFY(rtf.trimmed().endsWith("\\par\\sect\n}"));
    QTextDocument doc;
    QVERIFY(readRtf(rtf, &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc), (QStringList{u"学校简介"_qs, u"张三，李四。"_qs}));
    QCOMPARE(paragraphFormats(doc),
             (QStringList{u"center left=0 right=0 indent=0"_qs, u"left left=0 right=0 indent=0"_qs}));
    // Bold must end with the first paragraph's group and not carry into the second.
    QVERIFY(formatOf(doc, u"学校"_qs).font().bold());
    QVERIFY(!formatOf(doc, u"张三"_qs).font().bold());
}

QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
