/*
 * Checks how fitPhoto scales a photo's natural size in twips into a display frame and centres it,
 * and how twipsToPixels rounds twips to pixels at 15 twips per pixel. Each fitting row gives a
 * frame, a natural size and the expected size and offsets. The test recomputes these and checks
 * that one scale factor serves both directions. In these rows, photos wider than 3000 fit into a
 * 3000 x 3000 box, while narrower ones are brought to exactly 3000 wide whatever their height.
 */
#include "core/photo/PhotoFit.h"
#include "core/common/Twips.h"

#include <QTest>

using namespace mb;

class TestPhotoFit : public QObject {
    Q_OBJECT
private slots:
    void fitsIntoFrame_data();
    void fitsIntoFrame();
    void withoutPhoto_data();
    void withoutPhoto();
    void twipsToPixels_data();
    void twipsToPixels();
};

void TestPhotoFit::fitsIntoFrame_data()
{
    QTest::addColumn<double>("frameWidth");
    QTest::addColumn<double>("frameHeight");
    QTest::addColumn<double>("naturalWidth");
    QTest::addColumn<double>("naturalHeight");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");

    // Teacher view frame 3495 x 3255.
    QTest::newRow("wide, shrunk r=1.5") << 3495.0 << 3255.0 << 4500.0 << 3000.0 << 3000.0 << 2000.0 << 247.5 << 627.5;
    // Height is the larger side here, so 4800 / 3000 = 1.6 gives 2250 x 3000, with left 622.5 and
    // top 127.5.
    QTest::newRow("tall, shrunk r=1.6") << 3495.0 << 3255.0 << 3600.0 << 4800.0 << 2250.0 << 3000.0 << 622.5 << 127.5;
    QTest::newRow("square above box") << 3495.0 << 3255.0 << 4000.0 << 4000.0 << 3000.0 << 3000.0 << 247.5 << 127.5;
    QTest::newRow("width exactly 3000") << 3495.0 << 3255.0 << 3000.0 << 2000.0 << 3000.0 << 2000.0 << 247.5 << 627.5;
    QTest::newRow("small, enlarged r=2") << 3495.0 << 3255.0 << 1500.0 << 1000.0 << 3000.0 << 2000.0 << 247.5 << 627.5;
    // Enlarged by 2 to 3000 x 4800, which is taller than the 3255 frame, so top goes negative:
    // (3255 - 4800) / 2 = -772.5.
    QTest::newRow("small tall, overflows")
        << 3495.0 << 3255.0 << 1500.0 << 2400.0 << 3000.0 << 4800.0 << 247.5 << -772.5;
    // A tall photo at most 3000 wide is still brought to 3000 wide, however tall that makes it.
    QTest::newRow("narrow tall below box")
        << 3495.0 << 3255.0 << 2000.0 << 6000.0 << 3000.0 << 9000.0 << 247.5 << -2872.5;
    // Just above the box: wide photo, one factor in both directions.
    QTest::newRow("3001 wide") << 3495.0 << 3255.0 << 3001.0 << 1000.5 << 3000.0 << 1000.1666 << 247.5 << 1127.4167;
    // Classmate view frame 3135 x 3135.
    QTest::newRow("classmate frame") << 3135.0 << 3135.0 << 4500.0 << 3000.0 << 3000.0 << 2000.0 << 67.5 << 567.5;
    // Campus view frame 3855 x 3255.
    QTest::newRow("campus wide") << 3855.0 << 3255.0 << 4000.0 << 2000.0 << 3000.0 << 1500.0 << 427.5 << 877.5;
    // Only the frame width moves the left offset, to (3855 - 3000) / 2 = 427.5; top matches the
    // teacher frame's row.
    QTest::newRow("campus small tall") << 3855.0 << 3255.0 << 1500.0 << 2400.0 << 3000.0 << 4800.0 << 427.5 << -772.5;
    // Photo picker preview frame 3615 x 3255.
    QTest::newRow("picker frame") << 3615.0 << 3255.0 << 4500.0 << 3000.0 << 3000.0 << 2000.0 << 307.5 << 627.5;
}

void TestPhotoFit::fitsIntoFrame()
{
    QFETCH(double, frameWidth);
    QFETCH(double, frameHeight);
    QFETCH(double, naturalWidth);
    QFETCH(double, naturalHeight);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, left);
    QFETCH(double, top);

    const PhotoFit fit = fitPhoto(naturalWidth, naturalHeight, frameWidth, frameHeight);
    QCOMPARE(fit.naturalWidth, naturalWidth);
    QCOMPARE(fit.naturalHeight, naturalHeight);
    // Sizes are compared within 1e-3 because width, height, left and top are floats, and factors
    // such as 3001 / 3000 do not divide evenly.
    QVERIFY2(qAbs(fit.targetWidth - width) < 1e-3, qPrintable(QString::number(fit.targetWidth)));
    QVERIFY2(qAbs(fit.targetHeight - height) < 1e-3, qPrintable(QString::number(fit.targetHeight)));
    QVERIFY2(qAbs(double(fit.width) - width) < 1e-3, qPrintable(QString::number(double(fit.width))));
    QVERIFY2(qAbs(double(fit.height) - height) < 1e-3, qPrintable(QString::number(double(fit.height))));
    QVERIFY2(qAbs(double(fit.left) - left) < 1e-3, qPrintable(QString::number(double(fit.left))));
    QVERIFY2(qAbs(double(fit.top) - top) < 1e-3, qPrintable(QString::number(double(fit.top))));
    // One factor in both directions.
    QVERIFY(qAbs(fit.targetWidth * naturalHeight - fit.targetHeight * naturalWidth) < 1e-6 * naturalWidth * width);
}

void TestPhotoFit::withoutPhoto_data()
{
    QTest::addColumn<double>("naturalWidth");
    QTest::addColumn<double>("naturalHeight");
    QTest::newRow("0 x 0") << 0.0 << 0.0;
    QTest::newRow("0 wide, some height") << 0.0 << 1500.0;
}

void TestPhotoFit::withoutPhoto()
{
    QFETCH(double, naturalWidth);
    QFETCH(double, naturalHeight);
    // With zero natural width, no factor can come from the photo. The result is a 3000-wide,
    // zero-high strip centred vertically at 3255 / 2 = 1627.5, and both offsets must stay finite.
    const PhotoFit fit = fitPhoto(naturalWidth, naturalHeight, 3495, 3255);
    QCOMPARE(fit.targetWidth, 3000.0);
    QCOMPARE(fit.targetHeight, 0.0);
    QCOMPARE(fit.width, 3000.0f);
    QCOMPARE(fit.height, 0.0f);
    QCOMPARE(fit.left, 247.5f);
    QCOMPARE(fit.top, 1627.5f);
    QVERIFY(std::isfinite(fit.left) && std::isfinite(fit.top));
}

void TestPhotoFit::twipsToPixels_data()
{
    QTest::addColumn<double>("twips");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<int>("pixels");
    // Rows marked integral also go through the int overload, which must give the same pixels.
    QTest::newRow("0") << 0.0 << true << 0;
    // 7 / 15 is about 0.47 and rounds to 0; 8 / 15 is about 0.53 and rounds to 1.
    QTest::newRow("7 rounds down") << 7.0 << true << 0;
    QTest::newRow("8 rounds up") << 8.0 << true << 1;
    QTest::newRow("15") << 15.0 << true << 1;
    QTest::newRow("1695") << 1695.0 << true << 113;
    QTest::newRow("9750") << 9750.0 << true << 650;
    // Negative values round symmetrically: -8 gives -1 and -7 gives 0.
    QTest::newRow("-8") << -8.0 << true << -1;
    QTest::newRow("-7") << -7.0 << true << 0;
    // Exact halves round away from zero: 247.5 / 15 = 16.5 gives 17, and -772.5 / 15 = -51.5 gives
    // -52.
    QTest::newRow("247.5 is 16.5 px") << 247.5 << false << 17;
    QTest::newRow("627.5") << 627.5 << false << 42;
    QTest::newRow("-772.5 is -51.5 px") << -772.5 << false << -52;
    QTest::newRow("7.4") << 7.4 << false << 0;
}

void TestPhotoFit::twipsToPixels()
{
    QFETCH(double, twips);
    QFETCH(bool, integral);
    QFETCH(int, pixels);
    QCOMPARE(mb::twipsToPixels(twips), pixels);
    if (integral)
        QCOMPARE(mb::twipsToPixels(int(twips)), pixels);
    // The int overload is usable at compile time. The four-argument form converts x, y, width and
    // height separately, for example 840 / 15 = 56 and 270 / 15 = 18.
    static_assert(mb::twipsToPixels(1200) == 80);
    QCOMPARE(mb::twipsToPixels(1200, 840, 1695, 270), QRect(80, 56, 113, 18));
}

QTEST_GUILESS_MAIN(TestPhotoFit)
#include "tst_photofit.moc"
