// The book's rules that need no PDF: photo placement and print size, the title and its lines on the cover, the grid
// and the index columns, the name order, printable fonts.

#include "TestPhotos.h"

#include "core/book/BookFonts.h"
#include "core/book/BookLayout.h"
#include "core/book/BookOptions.h"
#include "core/book/BookPhoto.h"
#include "core/book/CoverTitle.h"

#include <QBuffer>
#include <QDate>
#include <QPainter>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

// Checks the book's helpers one at a time, on sizes, strings and text documents, with no PDF
// written.
class TestBookParts : public QObject {
    Q_OBJECT

private slots:
    void fitInFrame_data();
    void fitInFrame();
    void decodeBound_data();
    void decodeBound();
    void screenCopyPrintedWhenItHasThePixels_data();
    void screenCopyPrintedWhenItHasThePixels();
    void defaultTitle_data();
    void defaultTitle();
    void titleLines_data();
    void titleLines();
    void titleFacts_data();
    void titleFacts();
    void coverYear_data();
    void coverYear();
    void gridCellsFillTheBodyWithoutOverlap_data();
    void gridCellsFillTheBodyWithoutOverlap();
    void indexColumns_data();
    void indexColumns();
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

    // The frame is 300 x 400, a 3:4 shape starting at (100, 200).
    const QRectF frame(100, 200, 300, 400);
    // 3000 x 4000 is also 3:4. Scaled by 0.1 it covers the frame exactly.
    QTest::newRow("same shape, larger") << QSizeF(3000, 4000) << frame << frame;
    // A smaller picture is scaled up as well: 30 x 40 times 10 fills the frame.
    QTest::newRow("same shape, smaller: enlarged") << QSizeF(30, 40) << frame << frame;
    // 600 x 300 is 2:1. The full width of 300 gives a height of 150, placed at the frame's top (y
    // 200) rather than centred down the frame.
    QTest::newRow("wide: full width, at the top") << QSizeF(600, 300) << frame << QRectF(100, 200, 300, 150);
    // 100 x 400 is 1:4. The full height of 400 gives a width of 100, centred across: x = 100 +
    // (300 - 100) / 2 = 200.
    QTest::newRow("tall: full height, centred across") << QSizeF(100, 400) << frame << QRectF(200, 200, 100, 400);
    // A zero-sized picture, or a frame of zero width, gives a null rect, so nothing is drawn.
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
    // 1200 device units at 600 dpi is again 2 inches, so the bound stays 600 x 900 whatever the
    // device's resolution.
    QTest::newRow("printer at 600 dpi") << QSizeF(1200, 1800) << 600.0 << QSize(600, 900);
    // 192 / 96 = 2 inches and 288 / 96 = 3 inches, the same 600 x 900.
    QTest::newRow("screen preview") << QSizeF(192, 288) << 96.0 << QSize(600, 900);
    // 2401 / 1200 x 300 = 600.25, rounded up to 601. 3599.5 gives 899.875, rounded up to 900.
    QTest::newRow("fractions round up") << QSizeF(2401, 3599.5) << 1200.0 << QSize(601, 900);
    // A zero side means there is nothing to decode, so the result is an empty QSize.
    QTest::newRow("nothing to print") << QSizeF(0, 100) << 1200.0 << QSize();
}

void TestBookParts::decodeBound()
{
    QFETCH(QSizeF, printed);
    QFETCH(double, deviceDpi);
    QFETCH(QSize, expected);
    QCOMPARE(mb::bookphoto::decodeBound(printed, deviceDpi), expected);
}

void TestBookParts::screenCopyPrintedWhenItHasThePixels_data()
{
    QTest::addColumn<double>("frameWidth"); // device pixels at 300 dpi: one pixel a printed pixel
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QColor>("printed");
    // The screen copy is 1200 x 800, the same 3:2 shape as the 3000 x 2000 photo, so either one
    // fills the same rect.
    const QByteArray copy = testphotos::coloured({1200, 800}, Qt::green);
    QTest::newRow("printed smaller than the copy") << 900.0 << copy << QColor(Qt::green);
    // A frame 1200 device pixels wide at 300 dpi needs exactly the copy's 1200 pixels, so the copy
    // is still enough.
    QTest::newRow("printed as large as the copy") << 1200.0 << copy << QColor(Qt::green);
    // 1500 needs more pixels than the copy has, so the red original is decoded instead.
    QTest::newRow("printed larger than the copy") << 1500.0 << copy << QColor(Qt::red);
    // Without a copy, or with bytes that do not decode as an image, the original is drawn.
    QTest::newRow("no copy") << 900.0 << QByteArray() << QColor(Qt::red);
    QTest::newRow("damaged copy") << 900.0 << QByteArray("\xFF\xD8 not a picture") << QColor(Qt::red);
}

void TestBookParts::screenCopyPrintedWhenItHasThePixels()
{
    QFETCH(double, frameWidth);
    QFETCH(QByteArray, copy);
    QFETCH(QColor, printed);
    // The photo is red and 3000 x 2000; its copy, when there is one, is green.
    QByteArray photoBytes = testphotos::coloured({3000, 2000}, Qt::red);
    QBuffer photo(&photoBytes);
    QVERIFY(photo.open(QIODevice::ReadOnly));
    QImage page(1600, 1200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // The 300 passed as the device's dpi makes one device pixel one printed pixel. The frame is a
    // square, frameWidth on each side.
    const QRectF shown = mb::bookphoto::draw(painter, 300, &photo, QRectF(0, 0, frameWidth, frameWidth), copy);
    painter.end();
    // The 3:2 photo takes the square's full width and two thirds of its height, from the top, as
    // fitInFrame places wide pictures.
    QCOMPARE(shown, QRectF(0, 0, frameWidth, frameWidth * 2 / 3));
    // The centre of the drawn area shows which source was used: green for the copy, red for the
    // original.
    const QColor centre = page.pixelColor(int(frameWidth / 2), int(frameWidth / 3));
    QVERIFY2(testphotos::nearColour(centre, printed), qPrintable(centre.name()));
}

void TestBookParts::defaultTitle_data()
{
    QTest::addColumn<QString>("introduction");
    QTest::addColumn<QString>("title");
    // The title is the introduction's first line.
    QTest::newRow("first line") << u"阳光中学\n建于1950年"_qs << u"阳光中学"_qs;
    // Blank lines, including one holding only an ideographic space, are skipped. The chosen line
    // is trimmed, and its inner run of spaces becomes one.
    QTest::newRow("blank lines first") << u"\n \t\n　\n  红星小学  六年级 \n校史"_qs << u"红星小学 六年级"_qs;
    // A Unicode line separator inside a paragraph ends the title just as a new paragraph does.
    QTest::newRow("line break inside a paragraph") << u"第一中学\u2028高三（2）班"_qs << u"第一中学"_qs;
    // An empty introduction, or one of blanks only, falls back to a fixed default title.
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

namespace {

// Widths in "characters": a Chinese character or punctuation mark is one, an ASCII character half.
double charWidth(QStringView text)
{
    double w = 0;
    // Counts UTF-16 units, so code points below 0x80 weigh half and every other unit, surrogates
    // included, weighs one.
    for (QChar c : text)
        w += c.unicode() < 0x80 ? 0.5 : 1.0;
    return w;
}

} // namespace

void TestBookParts::titleLines_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QStringList>("lines");

    const QString school = u"阳光中学高三（2）班毕业纪念册"_qs;
    // By charWidth this title is 14.5 wide (the digit counts half), so a width of 20 holds it
    // whole.
    QTest::newRow("fits on one line") << school << 20.0 << 3 << QStringList{school};
    // Not "…班毕业 / 纪念册" nor "…毕业纪 / 念册": the class's name ends the first line.
    QTest::newRow("after the class") << school << 10.0 << 3 << QStringList{u"阳光中学高三（2）班"_qs, u"毕业纪念册"_qs};
    // At width 6 the title splits into school (4), class (5.5) and the rest (5).
    QTest::newRow("after the school, then the class")
        << school << 6.0 << 3 << QStringList{u"阳光中学"_qs, u"高三（2）班"_qs, u"毕业纪念册"_qs};
    // At width 4 the class needs 5.5 and may not be split inside, so no lines are returned rather
    // than a broken word.
    QTest::newRow("no room without breaking a word") << school << 4.0 << 3 << QStringList{};
    // 北京市第一中学2026届 is exactly 10 wide (seven characters, four half-width digits, 届), so the year
    // ends the first line together with 届.
    QTest::newRow("year stays with 届")
        << u"北京市第一中学2026届高三(2)班毕业纪念册"_qs << 10.0 << 3
        << QStringList{u"北京市第一中学2026届"_qs, u"高三(2)班毕业纪念册"_qs};
    // Whole, the title is 34 ASCII characters, 17 wide. "Sunshine High School" is 10, and breaks
    // fall only at spaces.
    QTest::newRow("spaces: never inside a Latin word")
        << u"Sunshine High School Class of 2026"_qs << 11.0 << 3
        << QStringList{u"Sunshine High School"_qs, u"Class of 2026"_qs};
    // 24 letters are 12 wide with no space to break at, so there are no lines at all.
    QTest::newRow("a word wider than the line") << u"Pneumonoultramicroscopic"_qs << 5.0 << 3 << QStringList{};
    // Both spaces at the break disappear: neither line starts or ends with one.
    QTest::newRow("spaces at a break are dropped")
        << u"红星小学  六年级一班"_qs << 6.0 << 2 << QStringList{u"红星小学"_qs, u"六年级一班"_qs};
    QTest::newRow("empty") << QString() << 10.0 << 3 << QStringList{};
}

void TestBookParts::titleLines()
{
    QFETCH(QString, title);
    QFETCH(double, width);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    // charWidth is passed as the measure, so the wrapping here does not depend on any installed
    // font.
    const QStringList got = mb::titleLines(title, width, charWidth, maxLines);
    QCOMPARE(got, lines);
    for (const QString& line : got)
        QVERIFY2(charWidth(line) <= width, qPrintable(line));
    // Every break the lines use is one the title allows.
    const QList<qsizetype> breaks = mb::titleBreaks(title.simplified());
    // For each line but the last, find where it ends in the simplified title. That offset, or the
    // one after it when a dropped space sits at the break, must be a break titleBreaks allows. at
    // moves forward so a repeated piece of text is looked for after the previous line.
    qsizetype at = 0;
    for (qsizetype i = 0; i + 1 < got.size(); ++i) {
        at = title.simplified().indexOf(got[i], at) + got[i].size();
        QVERIFY2(breaks.contains(at) || breaks.contains(at + 1), qPrintable(got[i]));
    }
}

void TestBookParts::titleFacts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("school");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("year");
    // The year comes from the four digits before 届, and the school and the class are told apart
    // from the rest.
    QTest::newRow("all three") << u"阳光中学2026届高三（2）班毕业纪念册"_qs << u"阳光中学"_qs << u"高三（2）班"_qs << 2026;
    QTest::newRow("spaces, no year") << u"北京市第一中学 高三(2)班"_qs << u"北京市第一中学"_qs << u"高三(2)班"_qs << 0;
    // The year may come first, ahead of the school.
    QTest::newRow("year first") << u"2026届红星小学六年级一班"_qs << u"红星小学"_qs << u"六年级一班"_qs << 2026;
    // A bare year at the end counts, without 届.
    QTest::newRow("year last") << u"实验学校初三（2）班 2019"_qs << u"实验学校"_qs << u"初三（2）班"_qs << 2019;
    // No recognisable school or class gives empty strings and a year of 0.
    QTest::newRow("nothing named") << u"我们的青春"_qs << QString() << QString() << 0;
    // 120260 has six digits, so no year is taken from inside it, and the whole title becomes the
    // class name.
    QTest::newRow("a longer number is no year") << u"青春120260班"_qs << QString() << u"青春120260班"_qs << 0;
}

void TestBookParts::titleFacts()
{
    QFETCH(QString, title);
    QFETCH(QString, school);
    QFETCH(QString, className);
    QFETCH(int, year);
    const mb::TitleFacts facts = mb::titleFacts(title);
    QCOMPARE(facts.school, school);
    QCOMPARE(facts.className, className);
    QCOMPARE(facts.year, year);
}

void TestBookParts::coverYear_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("year");
    // A year named in the title wins over the year asked for.
    QTest::newRow("the title's year wins") << u"阳光中学2026届"_qs << 2019 << 2026;
    QTest::newRow("asked when the title names none") << u"毕业纪念册"_qs << 2019 << 2019;
    // 0 means no year was asked for. The expected value is computed at run time, so the row stays
    // right every year.
    QTest::newRow("else this year") << u"毕业纪念册"_qs << 0 << QDate::currentDate().year();
}

void TestBookParts::coverYear()
{
    QFETCH(QString, title);
    QFETCH(int, asked);
    QFETCH(int, year);
    QCOMPARE(mb::coverYear(title, asked), year);
}

void TestBookParts::gridCellsFillTheBodyWithoutOverlap_data()
{
    QTest::addColumn<QRectF>("body");
    QTest::addColumn<double>("gap");
    // The bodies of A4, A5 and Letter pages in points, and a page of a printer at 600 dpi.
    QTest::newRow("A4") << QRectF(56.7, 76.5, 481.9, 700.2) << 19.8;
    QTest::newRow("A5") << QRectF(39.7, 65.2, 340.2, 450.7) << 19.8;
    QTest::newRow("Letter") << QRectF(56.7, 76.5, 498.6, 651.4) << 19.8;
    // 19.8 points is 7 mm (7 x 72 / 25.4). At 600 dpi the same 7 mm is 165.4 units, and this body
    // is the A4 one scaled by 600 / 72.
    QTest::newRow("600 dpi") << QRectF(472, 638, 4016, 5835) << 165.4;
}

void TestBookParts::gridCellsFillTheBodyWithoutOverlap()
{
    QFETCH(QRectF, body);
    QFETCH(double, gap);
    // Six cells for every body, so the count never depends on the paper.
    const QList<QRectF> cells = mb::booklayout::gridCells(body, gap);
    QCOMPARE(cells.size(), 6);
    // 3 % of the body's height, for example 700.2 x 0.03 ≈ 21 points on A4.
    const double nameHeight = body.height() * 0.03;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QRectF& cell = cells[i];
        // The 0.01 slack absorbs rounding at the body's edges.
        QVERIFY(body.adjusted(-0.01, -0.01, 0.01, 0.01).contains(cell));
        // More than a third of the width and a quarter of the height, with the reading-order check
        // below showing two cells to a row.
        QVERIFY(cell.width() > body.width() / 3 && cell.height() > body.height() / 4);
        // Reading order: left to right, then down.
        if (i > 0) {
            const QRectF& before = cells[i - 1];
            // An odd index is the right cell of its row, so it starts right of its left neighbour.
            // An even index starts a new row, below the cell before it.
            QVERIFY(i % 2 ? cell.left() > before.right() : cell.top() > before.bottom());
        }
        // Every earlier cell is checked, so no two cells of the page overlap.
        for (qsizetype j = 0; j < i; ++j)
            QVERIFY2(!cells[j].intersects(cell), qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));

        // The parts of a person: inside the cell, apart from each other, each with room.
        const mb::booklayout::GridCell parts = mb::booklayout::gridCell(cell, gap / 2, nameHeight);
        const QList<QRectF> boxes{parts.photo, parts.name, parts.motto, parts.message};
        for (qsizetype a = 0; a < boxes.size(); ++a) {
            QVERIFY(cell.adjusted(-0.01, -0.01, 0.01, 0.01).contains(boxes[a]));
            QVERIFY2(!boxes[a].isEmpty(), qPrintable(QString::number(a)));
            for (qsizetype b = 0; b < a; ++b)
                QVERIFY2(!boxes[a].intersects(boxes[b]), qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
        }
        // The photo's box is exactly 3:4, upright.
        QCOMPARE(parts.photo.width() / parts.photo.height(), 0.75);
        // At least 30 % of the cell's height is left for the message.
        QVERIFY(parts.message.height() >= cell.height() * 0.3);
    }
}

void TestBookParts::indexColumns_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<QList<int>>("columns");
    // 28 rows on the index's first page (under its heading), 34 on the others.
    QTest::newRow("none") << 0 << QList<int>{};
    QTest::newRow("one") << 1 << QList<int>{1};
    // 30 names fit on the first page's 28 rows, split evenly into 15 and 15 rather than filling
    // the left column first.
    QTest::newRow("thirty: fifteen and fifteen") << 30 << QList<int>{15, 15};
    // Odd counts put the extra name on the left: 31 gives 16 and 15.
    QTest::newRow("odd: the left one longer") << 31 << QList<int>{16, 15};
    QTest::newRow("one full page") << 56 << QList<int>{28, 28};
    // 57 = 28 + 28 + 1: a full first page, then a lone name on the left of the next.
    QTest::newRow("one over a page") << 57 << QList<int>{28, 28, 1};
    // 150 = 56 on the first page + 68 on the second, leaving 26, split 13 and 13 on the third.
    QTest::newRow("three pages") << 150 << QList<int>{28, 28, 34, 34, 13, 13};
}

void TestBookParts::indexColumns()
{
    QFETCH(int, names);
    QFETCH(QList<int>, columns);
    // 28 and 34 are the rows of a column on the index's first page and on each page after it.
    const QList<int> got = mb::booklayout::indexColumns(names, 28, 34);
    QCOMPARE(got, columns);
    int total = 0;
    for (qsizetype i = 0; i < got.size(); ++i) {
        total += got[i];
        // Columns 0 and 1 belong to the first page, and every later column holds up to 34.
        QVERIFY(got[i] <= (i < 2 ? 28 : 34));
    }
    QCOMPARE(total, names);
    // The two columns of the last page differ by one name at most.
    if (got.size() % 2 == 0 && !got.isEmpty())
        QVERIFY(got[got.size() - 2] - got.last() <= 1 && got[got.size() - 2] >= got.last());
}

void TestBookParts::pinyinOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Ordered by the surname's reading: an, chen, li, wang, zhang, zhao, zhou.
    QTest::newRow("surnames") << QStringList{u"周杰"_qs, u"张伟"_qs, u"安琪"_qs, u"赵六"_qs, u"李雷"_qs, u"陈晨"_qs, u"王芳"_qs}
                              << QStringList{u"安琪"_qs, u"陈晨"_qs, u"李雷"_qs, u"王芳"_qs, u"张伟"_qs, u"赵六"_qs, u"周杰"_qs};
    // With the same surname, the given names decide: an, fang, xiao.
    QTest::newRow("same surname") << QStringList{u"王小明"_qs, u"王安"_qs, u"王芳"_qs}
                                  << QStringList{u"王安"_qs, u"王芳"_qs, u"王小明"_qs};
    // Latin names compare without regard to case.
    QTest::newRow("Latin letters, any case") << QStringList{u"carol"_qs, u"bob"_qs, u"Alice"_qs}
                                             << QStringList{u"Alice"_qs, u"bob"_qs, u"carol"_qs};
    // Runs of digits compare by value, so 9 comes before 10.
    QTest::newRow("numbers by value") << QStringList{u"同学10"_qs, u"同学9"_qs} << QStringList{u"同学9"_qs, u"同学10"_qs};
    // Surnames by their surname readings, as the class directory orders them: zeng, zha, qiu, not ceng, cha, chou.
    QTest::newRow("surname readings") << QStringList{u"仇英"_qs, u"查良镛"_qs, u"曾国藩"_qs, u"阿斗"_qs, u"张三"_qs, u"车晓"_qs}
                                      << QStringList{u"阿斗"_qs, u"车晓"_qs, u"仇英"_qs, u"曾国藩"_qs, u"查良镛"_qs, u"张三"_qs};
}

void TestBookParts::pinyinOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    // pinyinOrder() yields a comparator, so it must be a strict weak order for std::stable_sort.
    // Stability keeps names that compare equal in their input order.
    std::stable_sort(names.begin(), names.end(), mb::pinyinOrder());
    QCOMPARE(names, sorted);
}

void TestBookParts::printableFonts_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("first"); // the family the run is printed in
    // Each row pairs a requested family, named in Chinese or English or already a CJK family, with
    // the non-CJK family the test machine is expected to print it in. An installed Latin font
    // stays as asked.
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

    // Two runs: the first in the default format, the second in the requested family, bold and red.
    // makePrintable can then be seen rewriting one run while leaving the other alone.
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    cursor.insertText(u"前言"_qs, plain);
    QTextCharFormat format;
    format.setFontFamilies({requested});
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(200, 0, 0));
    cursor.insertText(u"马长龙"_qs, format);

    // Rewrites the formats of the document passed in, in place.
    mb::bookfonts::makePrintable(&document);

    const QTextBlock block = document.begin();
    QList<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments << it.fragment();
    // The runs stay two fragments, so the rewrite neither merges nor splits them.
    QCOMPARE(fragments.size(), 2);
    const QTextCharFormat printed = fragments[1].charFormat();
    const QStringList families = printed.fontFamilies().toStringList();
    QVERIFY2(!families.isEmpty() && families.first() == first, qPrintable(families.join(u',')));
    // No family in the run's list is a CJK one, so none of the substitutions made above can send
    // the run back to such a font.
    for (const QString& f : families)
        QVERIFY2(!f.contains(u"CJK"), qPrintable(families.join(u',')));
    // What the run looked like otherwise stays.
    QCOMPARE(printed.fontWeight(), int(QFont::Bold));
    QCOMPARE(printed.foreground().color(), QColor(200, 0, 0));
    // The family the run resolves to is the one asked for, not a substitute.
    QCOMPARE(QFontInfo(printed.font().resolve(document.defaultFont())).family(), first);
    // The document's default font must not start with a CJK family either, so the plain run avoids
    // one too.
    const QStringList base = document.defaultFont().families();
    QVERIFY2(!base.isEmpty() && !base.first().contains(u"CJK"), qPrintable(base.join(u',')));
}

QTEST_MAIN(TestBookParts)
#include "tst_bookparts.moc"
