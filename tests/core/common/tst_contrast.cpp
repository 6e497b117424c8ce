// Contrast of text with what lies behind it, and the nearest readable colour of a hue.
#include "core/common/Contrast.h"

#include <QtTest>

using namespace mb;

// Two tables of cases. The first holds fixed colour pairs whose ratio must match to within 0.01.
// The second holds wanted colours that readableOn must either return unchanged or move to at least
// the minimum, keeping their hue.
class TestContrast : public QObject {
    Q_OBJECT
private slots:
    void ratiosOfKnownPairs_data();
    void ratiosOfKnownPairs();
    void readableColourKeepsItsHueAndReachesTheMinimum_data();
    void readableColourKeepsItsHueAndReachesTheMinimum();
};

void TestContrast::ratiosOfKnownPairs_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same") << QColor(128, 64, 0) << QColor(128, 64, 0) << 1.0;
    QTest::newRow("grey 777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    // The ratio does not depend on which colour is the text and which is the background, so the
    // swapped pair must give the same 4.48.
    QTest::newRow("either order") << QColor(Qt::white) << QColor(0x77, 0x77, 0x77) << 4.48;
    QTest::newRow("brown heading on a dark window") << QColor(128, 64, 0) << QColor(0x35, 0x35, 0x35) << 1.55;
}

void TestContrast::ratiosOfKnownPairs()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected ratios are given to two decimals, so any difference under 0.01 passes. On
    // failure the message shows the actual ratio.
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
}

void TestContrast::readableColourKeepsItsHueAndReachesTheMinimum_data()
{
    QTest::addColumn<QColor>("wanted");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<bool>("kept");
    // `kept` is true only where the wanted colour already reaches the minimum on that background,
    // so it must come back unchanged.
    QTest::newRow("brown on a light window") << QColor(128, 64, 0) << QColor(0xef, 0xef, 0xef) << 3.0 << true;
    QTest::newRow("brown on a dark window") << QColor(128, 64, 0) << QColor(0x35, 0x35, 0x35) << 3.0 << false;
    QTest::newRow("brown on black") << QColor(128, 64, 0) << QColor(Qt::black) << 4.5 << false;
    QTest::newRow("red notice on dark") << QColor(0xa0, 0x20, 0x20) << QColor(0x2b, 0x2b, 0x2b) << 4.5 << false;
    QTest::newRow("pale text on white") << QColor(0xff, 0xd0, 0x80) << QColor(Qt::white) << 4.5 << false;
    // On grey 0x777777 neither black nor white reaches 7:1, so this row only checks that the
    // result is the better of the two.
    QTest::newRow("on mid grey, as far as it goes") << QColor(128, 64, 0) << QColor(0x77, 0x77, 0x77) << 7.0 << false;
}

void TestContrast::readableColourKeepsItsHueAndReachesTheMinimum()
{
    QFETCH(QColor, wanted);
    QFETCH(QColor, background);
    QFETCH(double, minimum);
    QFETCH(bool, kept);
    const QColor got = readableOn(wanted, background, minimum);
    QCOMPARE(got == wanted, kept);
    // Mid grey allows no 7:1 at all: the best there is, black or white.
    const double best = std::max(contrastRatio(Qt::black, background), contrastRatio(Qt::white, background));
    // When the minimum is out of reach, the result must reach the better of black and white
    // instead. The 1e-9 absorbs floating-point rounding at the boundary.
    QVERIFY2(contrastRatio(got, background) >= std::min(minimum, best) - 1e-9,
             qPrintable(u"%1 on %2: %3"_qs.arg(got.name(), background.name()).arg(contrastRatio(got, background))));
    // These checks apply only to moved colours whose minimum was reachable. The mid-grey row at
    // 7.0 skips them, because `best` stays below 7.
    if (!kept && best >= minimum) {
        QCOMPARE(got.toHsl().hslHue(), wanted.toHsl().hslHue());
        // No further from the wanted colour than it must be: one step back falls short.
        QVERIFY(contrastRatio(got, background) < minimum + 0.5);
    }
}

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
