#include "core/shell/Reveal.h"

#include <QPainter>
#include <QTest>

using mb::Reveal;

namespace {

const QColor kErase(10, 20, 30);
const QColor kUntouched(250, 250, 250);
constexpr int kW = 5;
constexpr int kH = 4;

// Every pixel a different colour, none equal to the erase or canvas colour.
QImage smallPicture()
{
    QImage img(kW, kH, QImage::Format_RGB32);
    for (int i = 0; i < kW; ++i)
        for (int j = 0; j < kH; ++j)
            img.setPixel(i, j, qRgb(40 + 40 * i, 40 + 50 * j, 200 - 30 * i));
    return img;
}

QImage canvas()
{
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(kUntouched);
    return img;
}

bool isPictureColour(QRgb c)
{
    const QImage pic = smallPicture();
    for (int i = 0; i < kW; ++i)
        for (int j = 0; j < kH; ++j)
            if (pic.pixel(i, j) == c)
                return true;
    return false;
}

} // namespace

class TestReveal : public QObject {
    Q_OBJECT
private slots:
    void colourAt_data();
    void colourAt();
    void eachColumnEndsOnItsPixels_data();
    void eachColumnEndsOnItsPixels();
    void wholePictureWithOffset_data();
    void wholePictureWithOffset();
    void sweepLeavesNothingRightOfPicture();
    void columnsDue_data();
    void columnsDue();
    void dueTime_data();
    void dueTime();
};

void TestReveal::colourAt_data()
{
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<bool>("inside");
    QTest::newRow("top-left") << 0 << 0 << true;
    QTest::newRow("bottom-right pixel") << kW - 1 << kH - 1 << true;
    QTest::newRow("column W") << kW << 0 << false;
    QTest::newRow("row H") << 2 << kH << false;
    QTest::newRow("corner W,H") << kW << kH << false;
}

// Column W and row H lie just outside the picture: their lines take the erase colour.
void TestReveal::colourAt()
{
    QFETCH(int, i);
    QFETCH(int, j);
    QFETCH(bool, inside);
    const Reveal reveal(smallPicture(), QPoint(10, 8), QPoint(0, 0), kErase);
    QCOMPARE(reveal.columnCount(), kW + 1);
    const QColor expected = inside ? QColor(smallPicture().pixel(i, j)) : kErase;
    QCOMPARE(reveal.colourAt(i, j), expected);
}

void TestReveal::eachColumnEndsOnItsPixels_data()
{
    QTest::addColumn<int>("column");
    for (int i = 0; i <= kW; ++i)
        QTest::addRow("column %d", i) << i;
}

// After columns 0..c, every end point of those columns carries its colour: the picture up to column c is complete,
// and the bottom end of each column is erased.
void TestReveal::eachColumnEndsOnItsPixels()
{
    QFETCH(int, column);
    const QImage pic = smallPicture();
    const Reveal reveal(pic, QPoint(10, 8), QPoint(0, 0), kErase);
    QImage surface = canvas();
    {
        QPainter painter(&surface);
        for (int i = 0; i <= column; ++i)
            reveal.drawColumn(painter, i);
    }
    for (int i = 0; i <= column; ++i) {
        for (int j = 0; j <= kH; ++j) {
            const QRgb expected = (i < kW && j < kH) ? pic.pixel(i, j) : kErase.rgb();
            QVERIFY2(surface.pixel(i, j) == expected, qPrintable(QStringLiteral("pixel %1,%2").arg(i).arg(j)));
        }
    }
}

void TestReveal::wholePictureWithOffset_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("none") << QPoint(0, 0);
    QTest::newRow("right and down") << QPoint(3, 2);
}

void TestReveal::wholePictureWithOffset()
{
    QFETCH(QPoint, offset);
    const QImage pic = smallPicture();
    const QPoint focal(14, 11);
    const Reveal reveal(pic, focal, offset, kErase);
    QImage surface = canvas();
    {
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::Antialiasing); // a caller's smoothing must not blur the pixels
        reveal.drawAll(painter);
        QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
    }
    for (int i = 0; i < kW; ++i)
        for (int j = 0; j < kH; ++j)
            QCOMPARE(surface.pixel(offset + QPoint(i, j)), pic.pixel(i, j));
    // Edges: the column W and the row H end in the erase colour.
    for (int j = 0; j <= kH; ++j)
        QCOMPARE(surface.pixel(offset + QPoint(kW, j)), kErase.rgb());
    for (int i = 0; i <= kW; ++i)
        QCOMPARE(surface.pixel(offset + QPoint(i, kH)), kErase.rgb());
    // Nothing above or left of the picture is touched: every line runs towards the lower right.
    for (int x = 0; x < surface.width(); ++x)
        for (int y = 0; y < surface.height(); ++y)
            if (x < offset.x() || y < offset.y())
                QCOMPARE(surface.pixel(x, y), kUntouched.rgb());
}

// While the sweep runs, its fan of lines covers the area right of the current column with picture colours; once
// the last column and the closing lines are drawn, none of them is left right of the picture.
void TestReveal::sweepLeavesNothingRightOfPicture()
{
    const Reveal reveal(smallPicture(), QPoint(14, 11), QPoint(0, 0), kErase);
    QImage surface = canvas();
    QPainter painter(&surface);
    auto colouredRightOf = [&](int column) {
        int count = 0;
        for (int x = column + 1; x < surface.width(); ++x)
            for (int y = 0; y < surface.height(); ++y)
                count += isPictureColour(surface.pixel(x, y)) ? 1 : 0;
        return count;
    };
    for (int i = 0; i < kW; ++i)
        reveal.drawColumn(painter, i);
    QVERIFY(colouredRightOf(kW - 1) > 0);
    reveal.drawColumn(painter, kW);
    reveal.drawClosingLines(painter);
    QCOMPARE(colouredRightOf(kW - 1), 0);
}

void TestReveal::columnsDue_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("due");
    QTest::newRow("start") << qint64(0) << qint64(2000) << 402 << 1;
    QTest::newRow("half way") << qint64(1000) << qint64(2000) << 402 << 201;
    QTest::newRow("just before the end") << qint64(1999) << qint64(2000) << 402 << 401;
    QTest::newRow("end") << qint64(2000) << qint64(2000) << 402 << 402;
    QTest::newRow("late") << qint64(9000) << qint64(2000) << 402 << 402;
    QTest::newRow("no duration") << qint64(0) << qint64(0) << 402 << 402;
    QTest::newRow("clock before start") << qint64(-5) << qint64(2000) << 402 << 1;
    QTest::newRow("no columns") << qint64(100) << qint64(2000) << 0 << 0;
}

void TestReveal::columnsDue()
{
    QFETCH(qint64, elapsed);
    QFETCH(qint64, duration);
    QFETCH(int, columns);
    QFETCH(int, due);
    QCOMPARE(Reveal::columnsDue(elapsed, duration, columns), due);
}

void TestReveal::dueTime_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qint64>("due");
    QTest::newRow("first column at once") << 0 << qint64(2000) << 402 << qint64(0);
    QTest::newRow("second") << 1 << qint64(2000) << 402 << qint64(5); // 2000 / 401 = 4.99 ms
    QTest::newRow("half way") << 201 << qint64(2000) << 402 << qint64(1003);
    QTest::newRow("last at the end") << 401 << qint64(2000) << 402 << qint64(2000);
    QTest::newRow("slow pace") << 3 << qint64(1000) << 5 << qint64(750);
    QTest::newRow("no duration") << 7 << qint64(0) << 402 << qint64(0);
}

// The moment a column falls due agrees with columnsDue(): not a millisecond earlier, not later.
void TestReveal::dueTime()
{
    QFETCH(int, column);
    QFETCH(qint64, duration);
    QFETCH(int, columns);
    QFETCH(qint64, due);
    QCOMPARE(Reveal::dueTime(column, duration, columns), due);
    QVERIFY(Reveal::columnsDue(due, duration, columns) > column);
    if (due > 0)
        QVERIFY(Reveal::columnsDue(due - 1, duration, columns) <= column);
}

QTEST_GUILESS_MAIN(TestReveal)
#include "tst_reveal.moc"
