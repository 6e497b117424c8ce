// A photo chosen in an edit goes from its file straight into its row when the row is stored: byte for byte, once
// (the book grows by the photo, not twice it), with nothing left beside the book's own tables, and not at all when
// the disk fails in the middle of it.
#include "FaultVfs.h"
#include "TestBook.h"
#include "TestFiles.h"

#include "core/edit/EditSequence.h"
#include "core/storage/Adodc.h"
#include "core/storage/Recordset.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace mb;

namespace {

const QString kName = u"姓名"_qs;
const QString kPhoto = u"照片"_qs;

// Bytes that differ with the seed at every position, so a photo with a hole or a piece of another never matches.
QByteArray photoBytes(quint32 seed, qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

QStringList tables(const TestBook& book)
{
    Database db = book.open();
    QStringList names;
    Result<Statement> stmt = db.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_qs);
    while (stmt && stmt->step().value())
        names << stmt->column(0).toString();
    return names;
}

const QStringList kBookTables{u"class"_qs, u"school"_qs, u"teacher"_qs};

QString integrity(const TestBook& book)
{
    Database db = book.open();
    Result<Statement> check = db.prepare(u"PRAGMA integrity_check"_qs);
    if (!check || !check->step().value())
        return u"integrity_check did not run"_qs;
    return check->column(0).toString();
}

qint64 bookSize(const TestBook& book)
{
    return QFileInfo(book.paths().database()).size();
}

// A teacher's row with an old photo, and the data control of the teacher view on it: adding a second teacher, or
// changing the first one.
struct Edit {
    TestBook book;
    Adodc adodc;
    QByteArray oldPhoto = photoBytes(1, 30000);

    explicit Edit(bool adding)
    {
        book.insert(u"teacher"_qs, {{kName, u"甲"_qs}, {kPhoto, oldPhoto}});
        book.openAdodc(adodc, u"teacher"_qs);
        if (adding)
            startNewRecord(*adodc.recordset());
        if (!adodc.recordset()->field(kName).setValue(u"乙"_qs))
            qFatal("the name was refused");
    }

    Recordset& rs() { return *adodc.recordset(); }

    // The rows of the teacher table: names and photos.
    QList<std::pair<QString, QByteArray>> rows() const
    {
        QList<std::pair<QString, QByteArray>> out;
        const QVariantList names = book.column(u"teacher"_qs, kName);
        const QVariantList photos = book.column(u"teacher"_qs, kPhoto);
        for (qsizetype i = 0; i < names.size(); ++i)
            out.append({names[i].toString(), photos.value(i).toByteArray()});
        return out;
    }

    QList<std::pair<QString, QByteArray>> before() const { return {{u"甲"_qs, oldPhoto}}; }
    QList<std::pair<QString, QByteArray>> after(bool adding, const QByteArray& photo) const
    {
        if (adding)
            return {{u"甲"_qs, oldPhoto}, {u"乙"_qs, photo}};
        return {{u"乙"_qs, photo}};
    }
};

} // namespace

class TestPhotoWrite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void photoFileIsStoredByteForByteAndOnce_data();
    void photoFileIsStoredByteForByteAndOnce();
    void appendedPiecesAndSourcesMakeOneValue_data();
    void appendedPiecesAndSourcesMakeOneValue();
    void diskFailingInTheMiddleLeavesTheOldPhoto_data();
    void diskFailingInTheMiddleLeavesTheOldPhoto();
    void fileChangedBeforeTheSaveStoresNothing_data();
    void fileChangedBeforeTheSaveStoresNothing();
};

void TestPhotoWrite::initTestCase()
{
    faultvfs::install();
}

void TestPhotoWrite::cleanup()
{
    faultvfs::reset();
}

void TestPhotoWrite::photoFileIsStoredByteForByteAndOnce_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("adding");
    for (const int length : {1, 1024, 1025, 3 * 1024 * 1024 + 7}) {
        QTest::addRow("%d bytes, new row", length) << length << true;
        QTest::addRow("%d bytes, over the old photo", length) << length << false;
    }
}

// The confirm's photo transfer: the file's bytes are what the row holds, read back through the record set and by
// another connection, and the book grows by about the photo (a copy staged beside it would double that).
void TestPhotoWrite::photoFileIsStoredByteForByteAndOnce()
{
    QFETCH(int, length);
    QFETCH(bool, adding);
    Edit edit(adding);
    QTemporaryDir dir;
    const QByteArray photo = photoBytes(7, length);
    const QString path = writeFile(dir.path(), u"p.jpg"_qs, photo);
    const qint64 sizeBefore = bookSize(edit.book);
    const RecordSave save = savePendingRecord(edit.rs(), path);
    QVERIFY2(save.saved, qPrintable(save.saved.toString()));
    QCOMPARE(save.photo.outcome, PhotoWrite::Outcome::Written);

    QCOMPARE(edit.rows(), edit.after(adding, photo));
    QCOMPARE(edit.rs().field(kPhoto).value()->toByteArray(), photo);
    QCOMPARE(edit.rs().blobSize(edit.rs().columnIndex(kPhoto)), qint64(length));
    QCOMPARE(tables(edit.book), kBookTables);
    QCOMPARE(integrity(edit.book), u"ok"_qs);

    const qint64 growth = bookSize(edit.book) - sizeBefore;
    const qint64 slack = 64 * 1024; // a few pages of the table's tree and the free list
    QVERIFY2(growth <= length + length / 20 + slack,
             qPrintable(u"the book grew by %1 bytes for a photo of %2"_qs.arg(growth).arg(length)));
}

void TestPhotoWrite::appendedPiecesAndSourcesMakeOneValue_data()
{
    QTest::addColumn<QList<int>>("pieces"); // above 0: appended bytes; else a source of that many bytes
    QTest::addColumn<bool>("isNull");
    QTest::newRow("nothing appended after the null") << QList<int>{} << true;
    QTest::newRow("a source of 0 bytes") << QList<int>{0} << false;
    QTest::newRow("a source of 1 byte") << QList<int>{-1} << false;
    QTest::newRow("1024-byte chunks and a short last one") << QList<int>{1024, 1024, 1} << false;
    QTest::newRow("chunks around a source past a large piece") << QList<int>{1000, -(1 << 20) - 5, 24} << false;
    QTest::newRow("two sources") << QList<int>{-1025, -2 * 1024 * 1024} << false;
}

// The field API takes a value in 1024-byte chunks (held until the update) or from a source that runs at the update;
// either way and mixed, the row holds the pieces in order, and an empty value is stored as empty, not as none.
void TestPhotoWrite::appendedPiecesAndSourcesMakeOneValue()
{
    QFETCH(QList<int>, pieces);
    QFETCH(bool, isNull);
    Edit edit(false);
    Field field = edit.rs().field(kPhoto);
    QVERIFY(field.setNull());
    QByteArray expected;
    quint32 seed = 10;
    for (int piece : std::as_const(pieces)) {
        const QByteArray bytes = photoBytes(seed++, qAbs(piece));
        expected += bytes;
        if (piece > 0) {
            QVERIFY(field.appendChunk(bytes));
        } else {
            QVERIFY(field.appendChunks(bytes.size(), [bytes](const ChunkSink& sink) {
                for (qsizetype at = 0; at < bytes.size(); at += 1024) {
                    if (Status s = sink(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(1024, bytes.size() - at))); !s)
                        return s;
                }
                return Status::ok();
            }));
        }
    }
    // Shown before it is stored as it will be stored.
    QCOMPARE(edit.rs().field(kPhoto).value()->toByteArray(), expected);
    QVERIFY(edit.rs().update());

    const QVariant stored = edit.book.column(u"teacher"_qs, kPhoto).first();
    QCOMPARE(stored.isNull(), isNull);
    QCOMPARE(stored.toByteArray(), expected);
    QCOMPARE(edit.rs().field(kPhoto).value()->isNull(), isNull);
    QCOMPARE(tables(edit.book), kBookTables);
}

void TestPhotoWrite::diskFailingInTheMiddleLeavesTheOldPhoto_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("eighths"); // the writes allowed, in eighths of what the save writes
    for (const bool adding : {true, false}) {
        for (const int code : {SQLITE_FULL, SQLITE_IOERR_WRITE}) {
            for (int k = 0; k < 8; ++k) {
                QTest::addRow("%s, %s after %d/8", adding ? "new row" : "changed row",
                              code == SQLITE_FULL ? "full" : "ioerr", k)
                    << adding << code << k;
            }
        }
    }
}

// A photo larger than the page cache goes to the disk while it is being written: the disk fills up or fails at any
// point of it. The save is refused and says why, the book holds the old row with the old photo, and once there is
// space again the same confirm stores the row once, with the new photo.
void TestPhotoWrite::diskFailingInTheMiddleLeavesTheOldPhoto()
{
    QFETCH(bool, adding);
    QFETCH(int, code);
    QFETCH(int, eighths);
    QTemporaryDir dir;
    const QByteArray photo = photoBytes(3, 4 * 1024 * 1024 + 100);
    const QString path = writeFile(dir.path(), u"p.jpg"_qs, photo);

    long long total = 0;
    {
        Edit measured(adding);
        faultvfs::reset();
        QVERIFY(savePendingRecord(measured.rs(), path).saved);
        total = faultvfs::bytesWritten();
        QVERIFY(total > photo.size());
    }

    Edit edit(adding);
    faultvfs::reset();
    faultvfs::failWritesAfter(total * eighths / 8, code);
    const RecordSave failed = savePendingRecord(edit.rs(), path);
    QVERIFY(faultvfs::faulted());
    faultvfs::reset();
    QVERIFY(!failed.saved);
    if (code == SQLITE_FULL)
        QVERIFY2(failed.saved.involves(Status::Code::DatabaseDiskFull), qPrintable(failed.saved.toString()));
    QCOMPARE(edit.rows(), edit.before());
    QCOMPARE(integrity(edit.book), u"ok"_qs);
    QCOMPARE(tables(edit.book), kBookTables);
    QVERIFY(edit.rs().editMode() != Recordset::EditMode::None);

    const RecordSave again = savePendingRecord(edit.rs(), path);
    QVERIFY2(again.saved, qPrintable(again.saved.toString()));
    QCOMPARE(edit.rows(), edit.after(adding, photo));
    QCOMPARE(edit.rs().recordCount(), adding ? 2 : 1);
    QCOMPARE(integrity(edit.book), u"ok"_qs);
}

void TestPhotoWrite::fileChangedBeforeTheSaveStoresNothing_data()
{
    QTest::addColumn<int>("lengthThen");
    QTest::addColumn<bool>("adding");
    for (const bool adding : {true, false}) {
        QTest::addRow("grown, %s", adding ? "new row" : "changed row") << 5000 << adding;
        QTest::addRow("shrunk, %s", adding ? "new row" : "changed row") << 3000 << adding;
        QTest::addRow("emptied, %s", adding ? "new row" : "changed row") << 0 << adding;
    }
}

// The photo is chosen, then its file changes before the row is stored: the row would hold a cut or padded photo,
// so the save is refused with a message that says so, and the book keeps the old row.
void TestPhotoWrite::fileChangedBeforeTheSaveStoresNothing()
{
    QFETCH(int, lengthThen);
    QFETCH(bool, adding);
    Edit edit(adding);
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), u"p.jpg"_qs, photoBytes(4, 4000));
    QCOMPARE(WritePhotoField(edit.rs().field(kPhoto), path).outcome, PhotoWrite::Outcome::Written);
    QVERIFY(writeBytes(path, photoBytes(5, lengthThen)));

    const Status refused = edit.rs().update();
    QVERIFY(!refused);
    QVERIFY2(refused.code() == Status::Code::PhotoFileChanged, qPrintable(refused.toString()));
    QCOMPARE(edit.rows(), edit.before());
    QCOMPARE(tables(edit.book), kBookTables);
}

QTEST_GUILESS_MAIN(TestPhotoWrite)
#include "tst_photowrite.moc"
