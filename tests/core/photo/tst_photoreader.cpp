/*
 * Checks PhotoReader, which takes encoded image bytes or an open QIODevice, reports a natural size
 * and whether the photo can be shown, and decodes it to fit inside a bound. The inputs come from
 * the testphotos helpers: real JPEG, PNG and BMP pictures, an EXIF orientation added to a JPEG, or
 * a small JPEG whose header is rewritten to claim a far larger size. Reading keeps within the
 * bound without enlarging and applies the orientation before sizing. Bad or oversized input yields
 * a null image and canShow() false. jpegCoefficientBytes() estimates what a progressive JPEG needs
 * and must leave the device where it found it, so the same device can then be handed to
 * PhotoReader.
 */
#include "TestPhotos.h"

#include "core/photo/PhotoReader.h"

#include <QTest>

using namespace mb;

class TestPhotoReader : public QObject {
    Q_OBJECT
private slots:
    void naturalSize_data();
    void naturalSize();
    void readsScaledToBound_data();
    void readsScaledToBound();
    void appliesExifOrientation_data();
    void appliesExifOrientation();
    void showsNothingForBadData_data();
    void showsNothingForBadData();
    void refusesHugeClaims();
    void progressiveJpegsKeepToTheDecodeBudget_data();
    void progressiveJpegsKeepToTheDecodeBudget();
};

void TestPhotoReader::naturalSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("natural");
    QTest::newRow("jpeg") << testphotos::jpeg({300, 200}) << QSize(300, 200);
    QTest::newRow("png") << testphotos::encode(testphotos::marked({64, 48}), "PNG") << QSize(64, 48);
    QTest::newRow("bmp") << testphotos::encode(testphotos::marked({10, 30}), "BMP") << QSize(10, 30);
}

void TestPhotoReader::naturalSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, natural);
    // An empty array would make the reader fail for a reason that has nothing to do with the
    // format in the row.
    QVERIFY(!bytes.isEmpty());
    PhotoReader reader(bytes);
    QVERIFY(reader.canShow());
    QCOMPARE(reader.naturalSize(), natural);
    // 1000 x 1000 exceeds every row's size, so the decoded image must come back at its natural
    // size, never enlarged.
    const QImage image = reader.read(QSize(1000, 1000));
    QCOMPARE(image.size(), natural);
}

void TestPhotoReader::readsScaledToBound_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("decoded");
    // The width binds: 200/1200 = 1/6, so the height is 800/6 = 133.3 and comes out 133. Fitting
    // the height instead (134/800) would need a width of 201, which is over the bound.
    QTest::newRow("large wide, shrunk") << QSize(1200, 800) << QSize(200, 134) << QSize(200, 133);
    // The height binds: 200/1200 = 1/6 gives a width of 100. Fitting the width (150/600 = 1/4)
    // would give a height of 300.
    QTest::newRow("large tall, shrunk") << QSize(600, 1200) << QSize(150, 200) << QSize(100, 200);
    QTest::newRow("small, never enlarged") << QSize(100, 50) << QSize(200, 100) << QSize(100, 50);
    // An invalid QSize as bound means no limit, so the whole photo is decoded.
    QTest::newRow("no bound, whole") << QSize(120, 80) << QSize() << QSize(120, 80);
}

void TestPhotoReader::readsScaledToBound()
{
    QFETCH(QSize, stored);
    QFETCH(QSize, bound);
    QFETCH(QSize, decoded);
    PhotoReader reader(testphotos::jpeg(stored));
    QCOMPARE(reader.naturalSize(), stored);
    const QImage image = reader.read(bound);
    QCOMPARE(image.size(), decoded);
    // The natural size stays that of the photo, whatever it was decoded at.
    QCOMPARE(reader.naturalSize(), stored);
}

void TestPhotoReader::appliesExifOrientation_data()
{
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QPoint>("bluePixel");
    QTest::addColumn<QPoint>("redPixel");
    // Stored 240 x 120, blue left third. Orientation 6: turn clockwise, the blue third ends at the top.
    QTest::newRow("upright") << quint16(1) << QSize(1000, 1000) << QSize(240, 120) << QSize(240, 120) << QPoint(5, 60)
                             << QPoint(230, 60);
    QTest::newRow("turn clockwise") << quint16(6) << QSize(1000, 1000) << QSize(120, 240) << QSize(120, 240)
                                    << QPoint(60, 5) << QPoint(60, 230);
    // The bound applies to the turned picture: 60 x 120 is exactly half of 120 x 240, so the probe
    // points are the unscaled ones halved.
    QTest::newRow("turn clockwise, scaled")
        << quint16(6) << QSize(60, 120) << QSize(120, 240) << QSize(60, 120) << QPoint(30, 3) << QPoint(30, 115);
    // Orientation 8 turns the other way, so the blue third ends at the bottom.
    QTest::newRow("turn anticlockwise") << quint16(8) << QSize(1000, 1000) << QSize(120, 240) << QSize(120, 240)
                                        << QPoint(60, 230) << QPoint(60, 5);
    // Orientation 3 is a half turn, so blue moves to the right and red to the left.
    QTest::newRow("upside down") << quint16(3) << QSize(1000, 1000) << QSize(240, 120) << QSize(240, 120)
                                 << QPoint(230, 60) << QPoint(5, 60);
}

void TestPhotoReader::appliesExifOrientation()
{
    QFETCH(quint16, orientation);
    QFETCH(QSize, bound);
    QFETCH(QSize, natural);
    QFETCH(QSize, decoded);
    QFETCH(QPoint, bluePixel);
    QFETCH(QPoint, redPixel);

    PhotoReader reader(testphotos::withOrientation(testphotos::jpeg({240, 120}), orientation));
    // The natural size already has width and height swapped for orientations 6 and 8, before any
    // pixel is decoded.
    QCOMPARE(reader.naturalSize(), natural);
    const QImage image = reader.read(bound);
    QCOMPARE(image.size(), decoded);
    const QColor blue = image.pixelColor(bluePixel);
    const QColor red = image.pixelColor(redPixel);
    // The thresholds are loose because JPEG blurs colours. The probes sit well inside each third,
    // away from the edges between colours.
    QVERIFY2(blue.blue() > 150 && blue.red() < 80, qPrintable(blue.name()));
    QVERIFY2(red.red() > 150 && red.blue() < 80, qPrintable(red.name()));
}

void TestPhotoReader::showsNothingForBadData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = testphotos::jpeg({160, 120});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is no picture at all");
    // Keeps only the bytes before the first ff c4 pair, so the start of the JPEG is there but
    // nothing decodable follows.
    QTest::newRow("jpeg header only") << good.left(good.indexOf(QByteArray::fromHex("ffc4")));
    // Keeps the two-byte start marker, so the data is taken for a JPEG and fails only when
    // decoded.
    QTest::newRow("jpeg start marker then noise") << (good.left(2) + QByteArray(4000, '\x5a'));
    QByteArray png = testphotos::encode(testphotos::marked({40, 40}), "PNG");
    const qsizetype idat = png.indexOf("IDAT");
    // Overwrites everything from the IDAT chunk's data up to the last 12 bytes. The closing
    // 12-byte IEND chunk stays, so the file still looks whole while its compressed data and that
    // chunk's CRC are ruined.
    for (qsizetype i = idat + 4; i < png.size() - 12; ++i)
        png[i] = char(0xa5);
    QTest::newRow("png with broken data") << png;
}

void TestPhotoReader::showsNothingForBadData()
{
    QFETCH(QByteArray, bytes);
    PhotoReader reader(bytes);
    const QImage image = reader.read(QSize(200, 200));
    // Either refused from the header, or the decoding failed and the photo counts as none.
    QVERIFY(image.isNull());
    // canShow() is checked after read(), so a failed decode must also withdraw the photo, not only
    // the header check.
    QVERIFY(!reader.canShow());
    QVERIFY(reader.naturalSize().isEmpty());
}

void TestPhotoReader::refusesHugeClaims()
{
    // A small file whose header claims 60000 x 60000 pixels (3.6 gigapixels).
    const QByteArray hostile = testphotos::claimingSize(testphotos::jpeg({64, 64}), 60000, 60000);
    QVERIFY(!hostile.isEmpty());
    PhotoReader reader(hostile);
    QVERIFY(!reader.canShow());
    // tooLarge() is separate from canShow(), so a caller can tell a refused size from broken data.
    QVERIFY(reader.tooLarge());
    QVERIFY(reader.read(QSize(200, 200)).isNull());

    // Just inside the limit the same trick is read from the header and may be shown.
    const QByteArray large = testphotos::claimingSize(testphotos::jpeg({64, 64}), 10000, 10000);
    PhotoReader allowed(large);
    // 10000 x 10000 is 100 million pixels. The header's claim is reported as the natural size even
    // though the file holds only 64 x 64.
    QCOMPARE(allowed.naturalSize(), QSize(10000, 10000));
}

void TestPhotoReader::progressiveJpegsKeepToTheDecodeBudget_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<QSize>("claimed");
    QTest::addColumn<bool>("shown");
    // The file stays a few kilobytes; only its frame header claims the size.
    QTest::newRow("progressive 10950 x 10950") << true << QSize(10950, 10950) << false;
    QTest::newRow("progressive 8000 x 6000") << true << QSize(8000, 6000) << false;
    QTest::newRow("progressive 6000 x 4000") << true << QSize(6000, 4000) << true;
    QTest::newRow("progressive as taken") << true << QSize() << true;
    QTest::newRow("baseline 10950 x 10950") << false << QSize(10950, 10950) << true;
}

// A progressive JPEG is decoded whole before it is scaled: one whose coefficients alone would take hundreds of
// megabytes is refused from its header, and said to be too large, however small its file.
void TestPhotoReader::progressiveJpegsKeepToTheDecodeBudget()
{
    QFETCH(bool, progressive);
    QFETCH(QSize, claimed);
    QFETCH(bool, shown);
    QByteArray bytes = progressive ? testphotos::progressiveJpeg({96, 64}) : testphotos::jpeg({96, 64});
    // The file stays small, so any refusal has to come from what the header claims, not from the
    // size of the file.
    QVERIFY(bytes.size() < 10000);
    // The row with an invalid claim keeps the real 96 x 64 size.
    if (claimed.isValid()) {
        bytes = testphotos::claimingSize(bytes, claimed.width(), claimed.height());
        QVERIFY(!bytes.isEmpty());
    }
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const qint64 cost = jpegCoefficientBytes(&device);
    // The estimate must rewind the device, because PhotoReader below reads the same QBuffer from
    // its start.
    QCOMPARE(device.pos(), 0);
    if (progressive) {
        // Two bytes a coefficient, 64 a block: 3 bytes a pixel with the chroma subsampled 2x2 (as Qt writes it),
        // 6 without; and a little more for the blocks at the edges.
        const QSize size = claimed.isValid() ? claimed : QSize(96, 64);
        // Worked example for 6000 x 4000: the cost must be at least 72,000,000 bytes and at most 6
        // x 6016 x 4016 = 144,961,536.
        QVERIFY2(cost >= 3 * qint64(size.width()) * size.height(), qPrintable(QString::number(cost)));
        QVERIFY2(cost <= 6 * qint64(size.width() + 16) * (size.height() + 16), qPrintable(QString::number(cost)));
    } else {
        // A baseline JPEG can be decoded while scaled, so no whole-image coefficient cost is
        // charged.
        QCOMPARE(cost, 0);
    }

    PhotoReader reader(&device);
    QCOMPARE(reader.canShow(), shown);
    // In every row, too large is exactly the opposite of shown.
    QCOMPARE(reader.tooLarge(), !shown);
    if (!shown)
        QVERIFY(reader.read(QSize(200, 200)).isNull());
}

QTEST_GUILESS_MAIN(TestPhotoReader)
#include "tst_photoreader.moc"
