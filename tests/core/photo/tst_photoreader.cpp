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
    QVERIFY(!bytes.isEmpty());
    PhotoReader reader(bytes);
    QVERIFY(reader.canShow());
    QCOMPARE(reader.naturalSize(), natural);
    const QImage image = reader.read(QSize(1000, 1000));
    QCOMPARE(image.size(), natural);
}

void TestPhotoReader::readsScaledToBound_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("large wide, shrunk") << QSize(1200, 800) << QSize(200, 134) << QSize(200, 133);
    QTest::newRow("large tall, shrunk") << QSize(600, 1200) << QSize(150, 200) << QSize(100, 200);
    QTest::newRow("small, never enlarged") << QSize(100, 50) << QSize(200, 100) << QSize(100, 50);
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
    QTest::newRow("turn clockwise, scaled")
        << quint16(6) << QSize(60, 120) << QSize(120, 240) << QSize(60, 120) << QPoint(30, 3) << QPoint(30, 115);
    QTest::newRow("turn anticlockwise") << quint16(8) << QSize(1000, 1000) << QSize(120, 240) << QSize(120, 240)
                                        << QPoint(60, 230) << QPoint(60, 5);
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
    QCOMPARE(reader.naturalSize(), natural);
    const QImage image = reader.read(bound);
    QCOMPARE(image.size(), decoded);
    const QColor blue = image.pixelColor(bluePixel);
    const QColor red = image.pixelColor(redPixel);
    QVERIFY2(blue.blue() > 150 && blue.red() < 80, qPrintable(blue.name()));
    QVERIFY2(red.red() > 150 && red.blue() < 80, qPrintable(red.name()));
}

void TestPhotoReader::showsNothingForBadData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = testphotos::jpeg({160, 120});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is no picture at all");
    QTest::newRow("jpeg header only") << good.left(good.indexOf(QByteArray::fromHex("ffc4")));
    QTest::newRow("jpeg start marker then noise") << (good.left(2) + QByteArray(4000, '\x5a'));
    QByteArray png = testphotos::encode(testphotos::marked({40, 40}), "PNG");
    const qsizetype idat = png.indexOf("IDAT");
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
    QVERIFY(reader.read(QSize(200, 200)).isNull());

    // Just inside the limit the same trick is read from the header and may be shown.
    const QByteArray large = testphotos::claimingSize(testphotos::jpeg({64, 64}), 10000, 10000);
    PhotoReader allowed(large);
    QCOMPARE(allowed.naturalSize(), QSize(10000, 10000));
}

QTEST_GUILESS_MAIN(TestPhotoReader)
#include "tst_photoreader.moc"
