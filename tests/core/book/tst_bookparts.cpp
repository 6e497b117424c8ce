// The book's rules that need no PDF: photo placement and print size, the title, the name order, printable fonts.

#include "core/book/BookFonts.h"
#include "core/book/BookOptions.h"
#include "core/book/BookPhoto.h"

#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

class TestBookParts : public QObject {
    Q_OBJECT

private slots:
    void fitInFrame_data();
    void fitInFrame();
    void decodeBound_data();
    void decodeBound();
    void defaultTitle_data();
    void defaultTitle();
    void pinyinOrder_data();
    void pinyinOrder();
    void printableFonts_data();
    void printableFonts();
};

void TestBookParts::fitInFrame_data()
{
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("expected");

    const QRectF frame(100, 200, 300, 400);
    QTest::newRow("same shape, larger") << QSizeF(3000, 4000) << frame << frame;
    QTest::newRow("same shape, smaller: enlarged") << QSizeF(30, 40) << frame << frame;
    QTest::newRow("wide: full width, at the top") << QSizeF(600, 300) << frame << QRectF(100, 200, 300, 150);
    QTest::newRow("tall: full height, centred across") << QSizeF(100, 400) << frame << QRectF(200, 200, 100, 400);
    QTest::newRow("no picture") << QSizeF(0, 0) << frame << QRectF();
    QTest::newRow("no frame") << QSizeF(10, 10) << QRectF(5, 5, 0, 10) << QRectF();
}

void TestBookParts::fitInFrame()
{
    QFETCH(QSizeF, natural);
    QFETCH(QRectF, frame);
    QFETCH(QRectF, expected);
    QCOMPARE(mb::bookphoto::fitInFrame(natural, frame), expected);
}

void TestBookParts::decodeBound_data()
{
    QTest::addColumn<QSizeF>("printed"); // device units
    QTest::addColumn<double>("deviceDpi");
    QTest::addColumn<QSize>("expected");

    // 2 x 3 inches on a 1200 dpi PDF page: 600 x 900 pixels at 300 dpi.
    QTest::newRow("PDF writer") << QSizeF(2400, 3600) << 1200.0 << QSize(600, 900);
    QTest::newRow("printer at 600 dpi") << QSizeF(1200, 1800) << 600.0 << QSize(600, 900);
    QTest::newRow("screen preview") << QSizeF(192, 288) << 96.0 << QSize(600, 900);
    QTest::newRow("fractions round up") << QSizeF(2401, 3599.5) << 1200.0 << QSize(601, 900);
    QTest::newRow("nothing to print") << QSizeF(0, 100) << 1200.0 << QSize();
}

void TestBookParts::decodeBound()
{
    QFETCH(QSizeF, printed);
    QFETCH(double, deviceDpi);
    QFETCH(QSize, expected);
    QCOMPARE(mb::bookphoto::decodeBound(printed, deviceDpi), expected);
}

void TestBookParts::defaultTitle_data()
{
    QTest::addColumn<QString>("introduction");
    QTest::addColumn<QString>("title");
    QTest::newRow("first line") << u"阳光中学\n建于1950年"_qs << u"阳光中学"_qs;
    QTest::newRow("blank lines first") << u"\n \t\n　\n  红星小学  六年级 \n校史"_qs << u"红星小学 六年级"_qs;
    QTest::newRow("line break inside a paragraph") << u"第一中学\u2028高三（2）班"_qs << u"第一中学"_qs;
    QTest::newRow("empty") << QString() << u"毕业纪念册"_qs;
    QTest::newRow("only blanks") << u"  \n\n "_qs << u"毕业纪念册"_qs;
}

void TestBookParts::defaultTitle()
{
    QFETCH(QString, introduction);
    QFETCH(QString, title);
    QTextDocument document;
    document.setPlainText(introduction);
    QCOMPARE(mb::defaultBookTitle(document), title);
}

void TestBookParts::pinyinOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("surnames") << QStringList{u"周杰"_qs, u"张伟"_qs, u"安琪"_qs, u"赵六"_qs, u"李雷"_qs, u"陈晨"_qs, u"王芳"_qs}
                              << QStringList{u"安琪"_qs, u"陈晨"_qs, u"李雷"_qs, u"王芳"_qs, u"张伟"_qs, u"赵六"_qs, u"周杰"_qs};
    QTest::newRow("same surname") << QStringList{u"王小明"_qs, u"王安"_qs, u"王芳"_qs}
                                  << QStringList{u"王安"_qs, u"王芳"_qs, u"王小明"_qs};
    QTest::newRow("Latin letters, any case") << QStringList{u"carol"_qs, u"bob"_qs, u"Alice"_qs}
                                             << QStringList{u"Alice"_qs, u"bob"_qs, u"carol"_qs};
    QTest::newRow("numbers by value") << QStringList{u"同学10"_qs, u"同学9"_qs} << QStringList{u"同学9"_qs, u"同学10"_qs};
}

void TestBookParts::pinyinOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    std::stable_sort(names.begin(), names.end(), mb::pinyinOrder());
    QCOMPARE(names, sorted);
}

void TestBookParts::printableFonts_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("first"); // the family the run is printed in
    QTest::newRow("宋体") << u"宋体"_qs << u"AR PL UMing CN"_qs;
    QTest::newRow("SimSun") << u"SimSun"_qs << u"AR PL UMing CN"_qs;
    QTest::newRow("黑体") << u"黑体"_qs << u"WenQuanYi Zen Hei"_qs;
    QTest::newRow("Microsoft YaHei") << u"Microsoft YaHei"_qs << u"WenQuanYi Zen Hei"_qs;
    QTest::newRow("楷体_GB2312") << u"楷体_GB2312"_qs << u"AR PL UKai CN"_qs;
    QTest::newRow("Noto Serif CJK SC") << u"Noto Serif CJK SC"_qs << u"AR PL UMing CN"_qs;
    QTest::newRow("Noto Sans CJK SC") << u"Noto Sans CJK SC"_qs << u"WenQuanYi Zen Hei"_qs;
    QTest::newRow("an installed Latin font") << u"DejaVu Serif"_qs << u"DejaVu Serif"_qs;
}

void TestBookParts::printableFonts()
{
    QFETCH(QString, requested);
    QFETCH(QString, first);
    // Substitutions like the program's own, which point Chinese names at Noto CJK.
    QFont::insertSubstitutions(u"宋体"_qs, {u"Noto Serif CJK SC"_qs});
    QFont::insertSubstitutions(u"黑体"_qs, {u"Noto Sans CJK SC"_qs});

    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    cursor.insertText(u"前言"_qs, plain);
    QTextCharFormat format;
    format.setFontFamilies({requested});
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(200, 0, 0));
    cursor.insertText(u"马长龙"_qs, format);

    mb::bookfonts::makePrintable(&document);

    const QTextBlock block = document.begin();
    QList<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments << it.fragment();
    QCOMPARE(fragments.size(), 2);
    const QTextCharFormat printed = fragments[1].charFormat();
    const QStringList families = printed.fontFamilies().toStringList();
    QVERIFY2(!families.isEmpty() && families.first() == first, qPrintable(families.join(u',')));
    for (const QString& f : families)
        QVERIFY2(!f.contains(u"CJK"), qPrintable(families.join(u',')));
    // What the run looked like otherwise stays.
    QCOMPARE(printed.fontWeight(), int(QFont::Bold));
    QCOMPARE(printed.foreground().color(), QColor(200, 0, 0));
    // The family the run resolves to is the one asked for, not a substitute.
    QCOMPARE(QFontInfo(printed.font().resolve(document.defaultFont())).family(), first);
    const QStringList base = document.defaultFont().families();
    QVERIFY2(!base.isEmpty() && !base.first().contains(u"CJK"), qPrintable(base.join(u',')));
}

QTEST_MAIN(TestBookParts)
#include "tst_bookparts.moc"
