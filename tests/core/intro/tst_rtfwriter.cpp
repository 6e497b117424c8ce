/*
 * Checks `writeRtf` by the exact bytes it emits and by reading those bytes back with `readRtf`
 * into a fresh `QTextDocument`. `rtfOfPlainText` builds a one-font plain document, and `body` cuts
 * off the header so that character checks cannot match text inside the font or colour tables. The
 * `DocumentProbe` helpers (`paragraphs`, `paragraphFormats`, `runs`, `formatOf`, `describe`)
 * compare the original and the re-read document. The round trip also checks that a second write of
 * the re-read document gives byte-identical output.
 */
#include "core/intro/RtfReader.h"
#include "core/intro/RtfWriter.h"

#include "DocumentProbe.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace mb;
using namespace mb::test;

namespace {

// Fixes the default font, so every expected header and run string can name the same font-table
// entry and the same 9pt size.
QByteArray rtfOfPlainText(const QString& text)
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("宋体"), 9));
    doc.setPlainText(text);
    return writeRtf(doc);
}

// The body: everything after the colour table.
QByteArray body(const QByteArray& rtf)
{
    // Without a colour table the whole file is returned, so a header or table missing from the
    // output still gets searched rather than hidden.
    const qsizetype at = rtf.indexOf("{\\colortbl");
    // Skips to the first '}' after the table's opening. This works because the table entries seen
    // here, such as `\red255\green0\blue0;`, hold no braces.
    return at < 0 ? rtf : rtf.mid(rtf.indexOf('}', at) + 1);
}

} // namespace

class TestRtfWriter : public QObject {
    Q_OBJECT

private slots:
    void headerAndTables();
    void onlySevenBitOutput();
    void characters_data();
    void characters();
    void fontTableEscapes();
    void runProperties();
    void paragraphMarks();
    void roundTrip_data();
    void roundTrip();
    void roundTripThroughDefaults();
    void emptyParagraphKeepsItsFormat();
    void pastedTablesListsAndImagesKeepTheirText();
};

void TestRtfWriter::headerAndTables()
{
    const QByteArray rtf = rtfOfPlainText(QStringLiteral("学校简介"));
    // The header must start the file: any text before `{\rtf1` would make it an invalid RTF file.
    QVERIFY2(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936\\deff0"), rtf.constData());
    QVERIFY(rtf.contains("{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"));
    QVERIFY(rtf.contains("{\\colortbl;}"));
    QVERIFY(rtf.trimmed().endsWith('}'));
    // Equal counts of '{' and '}' show that escaping never leaves a stray brace that would
    // unbalance the groups.
    QCOMPARE(rtf.count('{'), rtf.count('}'));
}

void TestRtfWriter::onlySevenBitOutput()
{
    // Mixes CJK, accented Latin, a fullwidth letter and two characters outside the basic plane, so
    // every escape path is exercised. Each output byte is then checked to be below 0x80.
    const QByteArray rtf = rtfOfPlainText(QStringLiteral("我们的学校 café Ｘ 😀 𠀀 ünïcödé"));
    for (const char c : rtf)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, rtf.constData());
}

void TestRtfWriter::characters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    // The leading space is the delimiter that ends the control word before the text. The row
    // expects it there, not as part of the text.
    QTest::newRow("ascii") << QStringLiteral("Hello, 1950!") << QByteArray(" Hello, 1950!\\par");
    QTest::newRow("chinese") << QStringLiteral("张三") << QByteArray("\\uc2\\u24352\\'d5\\'c5\\u19977\\'c8\\'fd\\par");
    QTest::newRow("latin accent") << QStringLiteral("é") << QByteArray("\\uc2\\u233\\'a8\\'a6");
    QTest::newRow("above 32767 is negative") << QStringLiteral("Ｘ") << QByteArray("\\u-200\\'a3\\'d8");
    QTest::newRow("outside the basic plane")
        << QStringLiteral("😀") << QByteArray("\\uc0\\u-10179\\uc4\\u-8704\\'94\\'39\\'fc\\'36");
    QTest::newRow("count stated once per change")
        << QStringLiteral("张a三") << QByteArray("\\uc2\\u24352\\'d5\\'c5a\\u19977\\'c8\\'fd");
    // Backslash and braces get a backslash escape. Unescaped, they would start a control word or a
    // group.
    QTest::newRow("rtf characters escaped") << QStringLiteral("a\\b{c}d") << QByteArray(" a\\\\b\\{c\\}d\\par");
    // The space after `\tab` ends the control word, so 'b' is not read as part of its name.
    QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\\tab b");
    QTest::newRow("line break") << QStringLiteral("a\u2028b") << QByteArray("a\\line b");
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QByteArray("a\\~b");
}

void TestRtfWriter::characters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    const QByteArray rtf = body(rtfOfPlainText(text));
    QVERIFY2(rtf.contains(written), rtf.constData());
}

void TestRtfWriter::fontTableEscapes()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("楷体_GB2312"), 12));
    QTextCursor c(&doc);
    QTextCharFormat f;
    // ';' ends a font-table entry and braces open and close groups. The name therefore has to be
    // written with `\'hh` escapes and still read back whole.
    f.setFontFamilies({QStringLiteral("Odd;{Name}")});
    c.insertText(QStringLiteral("x"), f);
    const QByteArray rtf = writeRtf(doc);
    // The default font becomes f0 and the run's own font becomes f1, in that order.
    QVERIFY2(rtf.contains("{\\f0\\fnil\\fcharset134 \\'bf\\'ac\\'cc\\'e5_GB2312;}"), rtf.constData());
    QVERIFY2(rtf.contains("{\\f1\\fnil\\fcharset134 Odd\\'3b\\'7bName\\'7d;}"), rtf.constData());

    QTextDocument back;
    QVERIFY(readRtf(rtf, &back).isOk());
    QCOMPARE(formatOf(back, QStringLiteral("x")).fontFamilies().toStringList(), QStringList{u"Odd;{Name}"_qs});
}

void TestRtfWriter::runProperties()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("宋体"), 9));
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Arial")});
    f.setFontPointSize(14);
    f.setFontWeight(QFont::Bold);
    f.setFontItalic(true);
    f.setFontUnderline(true);
    f.setFontStrikeOut(true);
    f.setForeground(QColor(255, 0, 0));
    c.insertText(QStringLiteral("x"), f);
    c.insertText(QStringLiteral("y"), QTextCharFormat());
    const QByteArray rtf = writeRtf(doc);
    QVERIFY2(rtf.contains("{\\colortbl;\\red255\\green0\\blue0;}"), rtf.constData());
    // Entry 0 of the colour table is the empty auto colour, so red is `\cf1`. 14pt becomes
    // `\fs28`, because `\fs` counts half-points.
    QVERIFY2(rtf.contains("\\plain\\hich\\af1\\dbch\\af1\\loch\\f1\\fs28\\b\\i\\ul\\strike\\cf1 x"), rtf.constData());
    // The run inserted with an empty format still gets `\plain` and f0 at `\fs18` (9pt × 2), so a
    // reader never falls back on its own default.
    QVERIFY2(rtf.contains("\\plain\\hich\\af0\\dbch\\af0\\loch\\f0\\fs18 y"),
             rtf.constData()); // the default font, written out
}

void TestRtfWriter::paragraphMarks()
{
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<p align=center>a</p><p align=right>b</p><p align=justify>c</p><p>d</p>"));
    const QByteArray rtf = writeRtf(doc);
    // Four paragraphs give four `\par` marks and four `\pard` resets, one per paragraph.
    QCOMPARE(rtf.count("\\par\n"), 4);
    QCOMPARE(rtf.count("\\pard"), 4);
    const qsizetype qc = rtf.indexOf("\\qc"), qr = rtf.indexOf("\\qr"), qj = rtf.indexOf("\\qj"),
                    ql = rtf.indexOf("\\ql");
    // Each alignment keyword must appear, and in paragraph order. The fourth, unaligned paragraph
    // is written as an explicit `\ql`.
    QVERIFY(qc > 0 && qc < qr && qr < qj && qj < ql);
    // A default-constructed document still holds one empty block, so the output holds one
    // paragraph mark.
    QCOMPARE(writeRtf(QTextDocument()).count("\\par\n"), 1); // an empty document has one empty paragraph
}

void TestRtfWriter::roundTrip_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("html");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("ascii") << QStringLiteral("Hello, world") << false;
    QTest::newRow("chinese") << QStringLiteral("我们的学校创建于1950年，位于城市的东边。") << false;
    QTest::newRow("paragraphs and empty ones") << QStringLiteral("第一段\n\n第三段\n") << false;
    QTest::newRow("rtf characters and tabs") << QStringLiteral("a\\b{c}d\te;f") << false;
    QTest::newRow("outside the basic plane") << QStringLiteral("😀𠀀 and 𠀁") << false;
    QTest::newRow("symbols") << QStringLiteral("©®™€£¥ — “引号” ‘单’ … №") << false;
    QTest::newRow("line breaks") << QStringLiteral("<p>一<br>二<br>三</p>") << true;
    QTest::newRow("formatting")
        << QStringLiteral(
               "<p>普通<b>粗体</b><i>斜体</i><u>下划线</u><s>删除线</s>"
               "<span style='color:#ff0000'>红色</span><span style='color:#00ff00'>绿</span>"
               "<span style='color:#ff0000'>又红</span>"
               "<span style='font-family:Arial; font-size:20pt'>Arial</span>"
               "<span style='font-family:楷体_GB2312; font-size:10.5pt; font-weight:bold; font-style:italic; "
               "text-decoration:underline line-through; color:#123456'>全部</span></p>")
        << true;
    QTest::newRow("alignment") << QStringLiteral(
                                      "<p align=center>中</p><p align=right>右</p><p align=justify>两端</p><p>左</p>")
                               << true;
    QTest::newRow("indents") << QStringLiteral(
                                    "<p style='margin-left:30px; margin-right:12px; text-indent:-15px'>缩进</p>")
                             << true;
    QTest::newRow("paragraph sizes") << QStringLiteral("<p><b>a</b></p><p style='font-size:30pt'>c</p>") << true;
}

void TestRtfWriter::roundTrip()
{
    QFETCH(QString, content);
    QFETCH(bool, html);
    QTextDocument original;
    original.setDefaultFont(QFont(QStringLiteral("宋体"), 9));
    if (html)
        original.setHtml(content);
    else
        original.setPlainText(content);

    const QByteArray rtf = writeRtf(original);
    QTextDocument back;
    // A 30pt Courier default differs from every format in the rows, so any property the file
    // leaves out shows up as a mismatch.
    back.setDefaultFont(QFont(QStringLiteral("Courier"), 30)); // the file alone must carry the formatting
    QVERIFY(readRtf(rtf, &back).isOk());

    QCOMPARE(back.toPlainText(), original.toPlainText());
    QCOMPARE(mb::test::paragraphs(back), mb::test::paragraphs(original));
    QCOMPARE(paragraphFormats(back), paragraphFormats(original));
    QCOMPARE(runs(back), runs(original));

    // `back` has a different default, so it is not used for the second write. `again` reads the
    // same bytes with the original's default font, and writing it must reproduce `rtf` byte for
    // byte.
    QTextDocument again; // with the original's default font, the second generation writes the same file
    again.setDefaultFont(original.defaultFont());
    QVERIFY(readRtf(rtf, &again).isOk());
    QCOMPARE(writeRtf(again), rtf);
}

void TestRtfWriter::roundTripThroughDefaults()
{
    // Text typed into an editor carries no explicit font: the editor's font must be written, so that the text
    // looks the same wherever it is opened.
    QTextDocument original;
    original.setDefaultFont(QFont(QStringLiteral("宋体"), 9));
    QTextCursor(&original).insertText(QStringLiteral("默认"));
    QTextDocument back;
    QVERIFY(readRtf(writeRtf(original), &back).isOk());
    // The reading document is given no default font, yet the result must be the original's 宋体 at
    // 9pt. That font and size can only have come from the written file.
    QCOMPARE(describe(formatOf(back, u"默认"_qs), QFont(QStringLiteral("Courier"), 30)), u"宋体 9pt auto"_qs);
}

void TestRtfWriter::emptyParagraphKeepsItsFormat()
{
    // What the user types into an empty paragraph takes the paragraph's format: it must survive a save.
    QTextDocument original;
    QTextCursor c(&original);
    c.insertText(QStringLiteral("a"));
    QTextCharFormat big;
    big.setFontPointSize(30);
    big.setFontWeight(QFont::Bold);
    // `insertBlock` with a char format gives the new empty block its own character format. With no
    // text in it, that format is the only place 30pt bold is stored.
    c.insertBlock(QTextBlockFormat(), big);
    QTextDocument back;
    QVERIFY(readRtf(writeRtf(original), &back).isOk());
    QCOMPARE(mb::test::paragraphs(back), (QStringList{u"a"_qs, QString()}));
    const QFont font = back.lastBlock().charFormat().font();
    QCOMPARE(font.pointSizeF(), 30.0);
    QVERIFY(font.bold());
}

void TestRtfWriter::pastedTablesListsAndImagesKeepTheirText()
{
    // Rich text pasted into the editor can bring structures the file does not describe: their text is kept,
    // one paragraph per cell or item, and images are left out.
    QTextDocument original;
    // `missing.png` does not exist. The image is still an object in the document, whose
    // placeholder must not reach the output.
    original.setHtml(u"<p>前<img src='missing.png'>后</p><table><tr><td>甲</td><td>乙</td></tr></table>"
                     "<ul><li>项一</li><li>项二</li></ul>"_qs);
    QTextDocument back;
    QVERIFY(readRtf(writeRtf(original), &back).isOk());
    const QStringList text = mb::test::paragraphs(back);
    QCOMPARE(text.first(), u"前后"_qs);
    for (const QString& part : {u"甲"_qs, u"乙"_qs, u"项一"_qs, u"项二"_qs})
        QVERIFY2(text.contains(part), qPrintable(text.join(u'|')));
    // `QChar::ObjectReplacementCharacter` is the placeholder for an inline object such as the
    // image. Its absence shows the image was dropped rather than written as text.
    QVERIFY(!back.toPlainText().contains(QChar::ObjectReplacementCharacter));
}

QTEST_MAIN(TestRtfWriter)
#include "tst_rtfwriter.moc"
