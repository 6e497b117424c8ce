/*
 * Tests reading and storing photos. readFileInChunks must pass a file to its callback in whole
 * 1024-byte pieces plus one shorter tail. WritePhotoField must stage a file's bytes in a record
 * set's field, so that update() stores them exactly. The failure paths must leave the stored photo
 * as it was: an empty file, no usable path, a closed record set, and a database locked by another
 * connection. For the first two, nothing may be staged either. Each case builds its own TestBook
 * and temporary folder.
 */
#include "TestBook.h"
#include "TestFiles.h"

#include "core/edit/PhotoField.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace mb;

namespace {
// Gives byte i the value (i*7+3) & 0xff, so byte 0 is 3 and byte 1 is 10. Neighbouring bytes
// always differ, so a dropped, repeated or reordered chunk changes the joined result.
QByteArray pattern(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + 3) & 0xff);
    return b;
}
} // namespace

class TestPhotoField : public QObject {
    Q_OBJECT
private slots:
    void chunksAreWholeKilobytesAndOneShortTail_data();
    void chunksAreWholeKilobytesAndOneShortTail();
    void photoIsStoredByteForByte_data();
    void photoIsStoredByteForByte();
    void emptyFileIsReportedAndKeepsTheOldPhoto();
    void nothingChosenShowsNothing_data();
    void nothingChosenShowsNothing();
    void failedTransferKeepsTheOldPhoto();
};

void TestPhotoField::chunksAreWholeKilobytesAndOneShortTail_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("chunks");
    // An empty file gives no callback at all, not one empty chunk.
    QTest::newRow("0") << 0 << QList<int>{};
    QTest::newRow("1") << 1 << QList<int>{1};
    QTest::newRow("1024") << 1024 << QList<int>{1024};
    // 2500 = 2×1024 + 452, so there are two whole chunks and then the remainder.
    QTest::newRow("2500") << 2500 << QList<int>{1024, 1024, 452};
    QTest::newRow("3072") << 3072 << QList<int>{1024, 1024, 1024};
}

void TestPhotoField::chunksAreWholeKilobytesAndOneShortTail()
{
    QFETCH(int, length);
    QFETCH(QList<int>, chunks);
    QTemporaryDir dir;
    const QByteArray bytes = pattern(length);
    const QString path = writeFile(dir.path(), u"p.jpg"_qs, bytes);
    QList<int> seen;
    QByteArray joined;
    // The callback records each chunk's size and appends its bytes. Returning ok lets the reading
    // go on to the next chunk.
    const Status s = readFileInChunks(path, [&](QByteArrayView chunk) {
        seen << int(chunk.size());
        joined += chunk;
        return Status::ok();
    });
    QVERIFY(s.isOk());
    QCOMPARE(seen, chunks);
    QCOMPARE(joined, bytes);
}

void TestPhotoField::photoIsStoredByteForByte_data()
{
    QTest::addColumn<int>("length");
    // The lengths are one byte, exactly one chunk, a short tail, exactly three chunks, and 100001
    // (97 chunks plus 673 bytes).
    for (int n : {1, 1024, 2500, 3072, 100001})
        QTest::addRow("%d", n) << n;
}

void TestPhotoField::photoIsStoredByteForByte()
{
    QFETCH(int, length);
    TestBook book;
    // The old photo has 5000 bytes, more than four of the five lengths. A stored value that kept
    // the old tail would therefore fail the comparison.
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"照片"_qs, QByteArray(5000, 'o')}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    QTemporaryDir dir;
    const QByteArray bytes = pattern(length);
    const PhotoWrite w = WritePhotoField(adodc.recordset()->field(u"照片"_qs), writeFile(dir.path(), u"p.jpg"_qs, bytes));
    QCOMPARE(w.outcome, PhotoWrite::Outcome::Written);
    QVERIFY(adodc.recordset()->update().isOk());
    QCOMPARE(book.column(u"teacher"_qs, u"照片"_qs).first().toByteArray(), bytes);
}

void TestPhotoField::emptyFileIsReportedAndKeepsTheOldPhoto()
{
    TestBook book;
    const QByteArray old(3000, 'o');
    book.insert(u"teacher"_qs, {{u"照片"_qs, old}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), u"empty.jpg"_qs, {});
    const PhotoWrite w = WritePhotoField(adodc.recordset()->field(u"照片"_qs), path);
    QCOMPARE(w.outcome, PhotoWrite::Outcome::EmptyFile);
    // An empty file is reported through the outcome alone, so the failure status stays ok.
    QVERIFY(w.failure.isOk());
    QCOMPARE(adodc.recordset()->editMode(), Recordset::EditMode::None); // nothing staged for the row
    QVERIFY(adodc.recordset()->update().isOk());
    // update() with nothing staged writes nothing, and the old 3000 bytes remain.
    QCOMPARE(book.column(u"teacher"_qs, u"照片"_qs).first().toByteArray(), old);
}

void TestPhotoField::nothingChosenShowsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << u"/nonexistent/photo.jpg"_qs;
    // A folder gives NotChosen, the same as an empty path or a missing file.
    QTest::newRow("a folder") << u"/tmp"_qs;
}

void TestPhotoField::nothingChosenShowsNothing()
{
    QFETCH(QString, path);
    TestBook book;
    book.insert(u"class"_qs, {{u"照片"_qs, QByteArray("old")}});
    Adodc adodc;
    book.openAdodc(adodc, u"class"_qs);
    QCOMPARE(WritePhotoField(adodc.recordset()->field(u"照片"_qs), path).outcome,
             PhotoWrite::Outcome::NotChosen);
    QCOMPARE(adodc.recordset()->editMode(), Recordset::EditMode::None);
}

void TestPhotoField::failedTransferKeepsTheOldPhoto()
{
    TestBook book;
    const QByteArray old("old photo");
    book.insert(u"teacher"_qs, {{u"照片"_qs, old}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    // A field of a record set that is not open refuses every chunk.
    Adodc closed;
    QTemporaryDir dir;
    const PhotoWrite w =
        WritePhotoField(closed.recordset()->field(u"照片"_qs), writeFile(dir.path(), u"p.jpg"_qs, pattern(4000)));
    QCOMPARE(w.outcome, PhotoWrite::Outcome::Failed);
    QVERIFY(!w.failure.isOk());
    QVERIFY(!w.failure.toString().isEmpty());

    // The book is locked by another writer when the photo goes in with the row: nothing of the new photo is kept,
    // and the edit can still be dropped.
    {
        // A busy timeout of 0 makes the update fail at once, rather than wait for the lock that
        // `other` holds.
        sqlite3_busy_timeout(adodc.recordset()->database()->handle(), 0);
        Database other = book.open();
        // BEGIN IMMEDIATE takes the database's write lock on the second connection and holds it
        // until the ROLLBACK.
        QVERIFY(other.exec(u"BEGIN IMMEDIATE"_qs).isOk());
        const PhotoWrite w2 =
            WritePhotoField(adodc.recordset()->field(u"照片"_qs), writeFile(dir.path(), u"q.jpg"_qs, pattern(4000)));
        // Staging still reports Written, and the lock is met only when update() writes the row.
        QCOMPARE(w2.outcome, PhotoWrite::Outcome::Written);
        QVERIFY(!adodc.recordset()->update().isOk());
        // The lock is released before the stored column is read back.
        QVERIFY(other.exec(u"ROLLBACK"_qs).isOk());
    }
    QCOMPARE(book.column(u"teacher"_qs, u"照片"_qs).first().toByteArray(), old);
    // cancelUpdate drops the staged photo, so the field reads the old bytes again.
    adodc.recordset()->cancelUpdate();
    QCOMPARE(adodc.recordset()->field(u"照片"_qs).value()->toByteArray(), old);
}

QTEST_GUILESS_MAIN(TestPhotoField)
#include "tst_photofield.moc"
