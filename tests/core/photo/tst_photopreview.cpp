#include "TestBook.h"
#include "TestPhotos.h"

#include "core/edit/EditSequence.h"
#include "core/exchange/RosterImport.h"
#include "core/people/PhotoThumbnails.h"
#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/photo/PreviewMaker.h"
#include "core/storage/Adodc.h"
#include "core/storage/BookSession.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Recordset.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace mb;

namespace {

const QString kPhoto = u"照片"_qs;
const QString kName = u"姓名"_qs;

// The preview row of a record as the book holds it, whether or not it is stale.
struct PreviewRow {
    qint64 photoSize = -1;
    QSize natural;
    QImage picture;
};

std::optional<PreviewRow> previewRow(const TestBook& book, const QString& table, qint64 rowId)
{
    Database db = book.open();
    Result<Statement> stmt = db.prepare(
        u"SELECT photo_size, width, height, picture FROM mb_photo_preview WHERE kind = ? AND row_id = ?"_qs);
    if (!stmt) // no table: a book without previews
        return std::nullopt;
    if (!stmt->bindAll({table, rowId}) || !stmt->step().value())
        return std::nullopt;
    PreviewRow row;
    row.photoSize = stmt->columnInt64(0);
    row.natural = QSize(int(stmt->columnInt64(1)), int(stmt->columnInt64(2)));
    row.picture = QImage::fromData(stmt->column(3).toByteArray());
    return row;
}

QString saveFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QColor centre(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Confirms the current row of the set with this photo file, as the confirm command does.
RecordSave confirmPhoto(Recordset* rs, const QString& path)
{
    return savePendingRecord(*rs, path);
}

} // namespace

class TestPhotoPreview : public QObject {
    Q_OBJECT
private slots:
    void madeAtTwiceTheShownSize_data();
    void madeAtTwiceTheShownSize();
    void followsThePhotoThroughConfirms_data();
    void followsThePhotoThroughConfirms();
    void refusedSaveKeepsTheOldPreview();
    void removedWithTheRow();
    void matchedPhotosDropTheirOldPreviews();
    void stalePreviewIsNotRead();
    void screenCopyKeptBesideThePreview();
    void laterPreviewYieldsToAnyChangeMeanwhile();
    void makerServesAnOlderBook();
    void makerAnswersOnlyTheLatestTicket();
    void directoryThumbnailsComeFromThePreview();
};

void TestPhotoPreview::madeAtTwiceTheShownSize_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("copy"); // the screen copy's size; empty: none kept

    // Shown 200 x 133 pixels in the photo box: the preview is twice that.
    QTest::newRow("large wide") << testphotos::jpeg({3000, 2000}) << true << QSize(3000, 2000) << QSize(400, 267)
                                << QByteArray("jpeg") << QSize(1200, 800);
    // Shown 133 x 200: a tall photo wider than the box is brought to 3000 twips high.
    QTest::newRow("large tall") << testphotos::jpeg({1000, 1500}) << true << QSize(1000, 1500) << QSize(266, 400)
                                << QByteArray("jpeg") << QSize();
    // Stored 1200 x 800 with a quarter turn: shown upright, 800 x 1200.
    QTest::newRow("turned") << testphotos::withOrientation(testphotos::jpeg({1200, 800}), 6) << true
                            << QSize(800, 1200) << QSize(266, 400) << QByteArray("jpeg") << QSize();
    QTest::newRow("transparent png") << testphotos::encode([] {
        QImage image(1000, 500, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }(), "PNG") << true << QSize(1000, 500)
                                     << QSize(400, 200) << QByteArray("png") << QSize();
    // As small as its preview would be: shown as it is.
    QTest::newRow("small") << testphotos::jpeg({300, 200}) << false << QSize() << QSize() << QByteArray() << QSize();
    // Small in pixels, long in bytes (a large metadata block): worth a preview all the same.
    QByteArray padded = testphotos::jpeg({300, 200});
    const QByteArray comment = QByteArray(60000, 'x');
    for (int i = 0; i < 5; ++i)
        padded.insert(2, QByteArray::fromHex("fffe") + char((comment.size() + 2) >> 8) +
                             char((comment.size() + 2) & 0xff) + comment);
    QTest::newRow("small but long") << padded << true << QSize(300, 200) << QSize(300, 200) << QByteArray("jpeg") << QSize();
    // A camera photo turned a quarter: its copy is upright and fits 1200 x 2400; the preview comes from the copy.
    QTest::newRow("turned camera photo") << testphotos::withOrientation(testphotos::jpeg({3000, 2000}), 6) << true
                                         << QSize(2000, 3000) << QSize(266, 400) << QByteArray("jpeg")
                                         << QSize(1200, 1800);
    QTest::newRow("panorama") << testphotos::jpeg({6000, 1000}) << true << QSize(6000, 1000) << QSize(400, 66)
                              << QByteArray("jpeg") << QSize(1200, 200);
    // Transparency would make the copy a large PNG: none is kept, the preview is made all the same.
    QTest::newRow("large transparent png") << testphotos::encode([] {
        QImage image(2600, 1300, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }(), "PNG") << true << QSize(2600, 1300) << QSize(400, 200) << QByteArray("png") << QSize();
    QTest::newRow("damaged") << QByteArray("\xff\xd8 no picture") << false << QSize() << QSize() << QByteArray() << QSize();
    QTest::newRow("too large to decode")
        << testphotos::claimingSize(testphotos::progressiveJpeg({96, 64}), 10950, 10950) << false << QSize()
        << QSize() << QByteArray() << QSize();
}

void TestPhotoPreview::madeAtTwiceTheShownSize()
{
    QFETCH(QByteArray, photo);
    QFETCH(bool, made);
    QFETCH(QSize, natural);
    QFETCH(QSize, preview);
    QFETCH(QByteArray, format);
    QFETCH(QSize, copy);
    PhotoReader reader(photo);
    const std::optional<MadePreview> result = makePreview(reader, photo.size());
    QCOMPARE(result.has_value(), made);
    if (!made)
        return;
    QCOMPARE(result->stored.photoSize, qint64(photo.size()));
    QCOMPARE(result->stored.natural, natural);
    QCOMPARE(result->picture.size(), preview);
    QByteArray encoded = result->stored.picture;
    QBuffer buffer(&encoded);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(QImageReader::imageFormat(&buffer), format);
    const QImage stored = readPreview(result->stored, QSize(1000, 1000));
    QCOMPARE(stored.size(), preview);
    // Shown upright: the blue left third of a stored picture turned a quarter is on top.
    if (QTest::currentDataTag() == QByteArray("turned")) {
        QVERIFY(stored.pixelColor(stored.width() / 2, 2).blue() > 150);
        QVERIFY(stored.pixelColor(stored.width() / 2, stored.height() - 3).red() > 150);
    }
    // Decoded for a smaller bound, the preview is scaled down like any photo.
    QCOMPARE(readPreview(result->stored, QSize(200, 134)).size(), preview.scaled(QSize(200, 134), Qt::KeepAspectRatio));

    // The copy: a JPEG the size of the photo brought into the bound, upright (it carries no orientation of its own).
    QCOMPARE(result->stored.screenCopy.isEmpty(), copy.isEmpty());
    if (!copy.isEmpty()) {
        PhotoReader copyReader(result->stored.screenCopy);
        QCOMPARE(copyReader.naturalSize(), copy);
        const QImage image = copyReader.read({});
        QCOMPARE(image.size(), copy);
        if (QTest::currentDataTag() == QByteArray("turned camera photo")) {
            QVERIFY(image.pixelColor(image.width() / 2, 4).blue() > 150);
            QVERIFY(image.pixelColor(image.width() / 2, image.height() - 5).red() > 150);
        }
    }
}

void TestPhotoPreview::followsThePhotoThroughConfirms_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second"); // empty: the photo is removed
    QTest::addColumn<QSize>("natural"); // of the preview in the end; empty: none

    QTest::newRow("large replaced by large") << testphotos::coloured({1200, 800}, Qt::red)
                                             << testphotos::coloured({900, 1200}, Qt::blue) << QSize(900, 1200);
    QTest::newRow("small replaced by large")
        << testphotos::coloured({300, 200}, Qt::red) << testphotos::coloured({1200, 800}, Qt::blue) << QSize(1200, 800);
    QTest::newRow("large replaced by small")
        << testphotos::coloured({1200, 800}, Qt::red) << testphotos::coloured({300, 200}, Qt::blue) << QSize();
    QTest::newRow("large replaced by a damaged photo")
        << testphotos::coloured({1200, 800}, Qt::red) << QByteArray("\xff\xd8 no picture") << QSize();
    QTest::newRow("large removed") << testphotos::coloured({1200, 800}, Qt::red) << QByteArray() << QSize();
}

void TestPhotoPreview::followsThePhotoThroughConfirms()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QSize, natural);
    TestBook book;
    QTemporaryDir dir;
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();

    // A new record confirmed with its photo: the preview is in the book with it.
    QVERIFY(rs->addNew());
    QVERIFY(rs->field(kName).setValue(u"甲"_qs));
    const RecordSave added = confirmPhoto(rs, saveFile(dir, u"first.jpg"_qs, first));
    QVERIFY2(added.saved.isOk(), qPrintable(added.saved.toString()));
    const qint64 id = rs->currentRowId();
    const std::optional<PreviewRow> made = previewRow(book, u"teacher"_qs, id);
    PhotoReader firstReader(first);
    QCOMPARE(made.has_value(), needsPreview(firstReader.naturalSize(), first.size()));
    if (made) {
        QCOMPARE(made->photoSize, qint64(first.size()));
        QCOMPARE(made->natural, firstReader.naturalSize());
        QVERIFY(testphotos::nearColour(centre(made->picture), Qt::red));
    }

    // Then the photo changes.
    if (second.isEmpty()) {
        QVERIFY(rs->field(kPhoto).setNull());
        QVERIFY(rs->update());
    } else {
        const RecordSave changed = confirmPhoto(rs, saveFile(dir, u"second.jpg"_qs, second));
        QVERIFY2(changed.saved.isOk(), qPrintable(changed.saved.toString()));
    }
    // The photo itself is stored exactly as the file was.
    QCOMPARE(book.column(u"teacher"_qs, kPhoto).first().toByteArray(), second);
    const std::optional<PreviewRow> after = previewRow(book, u"teacher"_qs, id);
    QCOMPARE(after.has_value(), !natural.isEmpty());
    if (after) {
        QCOMPARE(after->natural, natural);
        QCOMPARE(after->photoSize, qint64(second.size()));
        QVERIFY(testphotos::nearColour(centre(after->picture), Qt::blue));
    }
}

void TestPhotoPreview::refusedSaveKeepsTheOldPreview()
{
    TestBook book;
    QTemporaryDir dir;
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->addNew());
    QVERIFY(confirmPhoto(rs, saveFile(dir, u"a.jpg"_qs, testphotos::coloured({1200, 800}, Qt::red))).saved);
    const qint64 id = rs->currentRowId();

    // The book refuses the changed row: neither the photo nor its preview changes.
    {
        Database db = book.open();
        QVERIFY(db.exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON teacher BEGIN SELECT RAISE(ABORT, 'no'); END"_qs));
    }
    const RecordSave refused =
        confirmPhoto(rs, saveFile(dir, u"b.jpg"_qs, testphotos::coloured({900, 1200}, Qt::blue)));
    QVERIFY(!refused.saved);
    const std::optional<PreviewRow> kept = previewRow(book, u"teacher"_qs, id);
    QVERIFY(kept);
    QCOMPARE(kept->natural, QSize(1200, 800));
    QVERIFY(testphotos::nearColour(centre(kept->picture), Qt::red));
}

void TestPhotoPreview::removedWithTheRow()
{
    TestBook book;
    QTemporaryDir dir;
    Adodc adodc;
    book.openAdodc(adodc, u"class"_qs);
    Recordset* rs = adodc.recordset();
    QList<qint64> ids;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QVERIFY(rs->addNew());
        QVERIFY(confirmPhoto(rs, saveFile(dir, u"p.jpg"_qs, testphotos::coloured({1200, 800}, colour))).saved);
        ids << rs->currentRowId();
    }
    QVERIFY(previewRow(book, u"class"_qs, ids[1]));
    QCOMPARE(rs->currentRowId(), ids[1]);
    QVERIFY(rs->deleteCurrent());
    QVERIFY(!previewRow(book, u"class"_qs, ids[1]));
    QVERIFY(previewRow(book, u"class"_qs, ids[0])); // the other row's stays

    // The last row's id is given again to the next new row: it must not inherit the deleted row's preview.
    QVERIFY(rs->addNew());
    QVERIFY(rs->field(kName).setValue(u"乙"_qs));
    QVERIFY(rs->update());
    QCOMPARE(rs->currentRowId(), ids[1]);
    QVERIFY(!previewRow(book, u"class"_qs, ids[1]));
}

void TestPhotoPreview::matchedPhotosDropTheirOldPreviews()
{
    TestBook book;
    QTemporaryDir dir;
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->addNew());
    QVERIFY(rs->field(kName).setValue(u"张三"_qs));
    QVERIFY(confirmPhoto(rs, saveFile(dir, u"old.jpg"_qs, testphotos::coloured({1200, 800}, Qt::red))).saved);
    const qint64 id = rs->currentRowId();
    QVERIFY(previewRow(book, u"teacher"_qs, id));

    QTemporaryDir folder;
    saveFile(folder, u"张三.jpg"_qs, testphotos::coloured({1200, 800}, Qt::blue));
    Database db = book.open();
    Result<PhotoMatchPlan> plan = planPhotoMatch(db, PersonKind::Teacher, folder.path());
    QVERIFY(plan);
    QCOMPARE(plan->matched.size(), 1);
    Result<int> stored = applyPhotoMatch(db, PersonKind::Teacher, plan.value(), true);
    QVERIFY2(stored, qPrintable(stored.toString()));
    QCOMPARE(stored.value(), 1);
    QVERIFY(!previewRow(book, u"teacher"_qs, id));
}

void TestPhotoPreview::stalePreviewIsNotRead()
{
    TestBook book;
    const QByteArray photo = testphotos::coloured({1200, 800}, Qt::red);
    const qint64 id = book.insert(u"teacher"_qs, {{kPhoto, photo}});
    PhotoReader reader(photo);
    const std::optional<MadePreview> made = makePreview(reader, photo.size());
    QVERIFY(made);
    Database db = book.open();
    QVERIFY(db.inWriteTransaction([&] { return previews::replace(db, u"teacher"_qs, id, made->stored); }));

    Result<std::optional<StoredPreview>> fits = previews::read(db, u"teacher"_qs, id, photo.size());
    QVERIFY(fits && fits.value());
    QCOMPARE(fits.value()->natural, QSize(1200, 800));
    // Made from a photo of another length (changed by a program that knows nothing of previews): not this one's.
    Result<std::optional<StoredPreview>> other = previews::read(db, u"teacher"_qs, id, photo.size() + 1);
    QVERIFY(other && !other.value());
    // Another kind of record with the same row id has none.
    Result<std::optional<StoredPreview>> classmate = previews::read(db, u"class"_qs, id, photo.size());
    QVERIFY(classmate && !classmate.value());
    // A book from before previews reads as having none.
    TestBook older;
    Database olderDb = older.open();
    Result<std::optional<StoredPreview>> none = previews::read(olderDb, u"teacher"_qs, 1, 10);
    QVERIFY2(none, qPrintable(none.toString()));
    QVERIFY(!none.value());
}

void TestPhotoPreview::screenCopyKeptBesideThePreview()
{
    // Confirmed with a camera-sized photo: the copy is stored with the preview and read back for that photo only.
    TestBook book;
    QTemporaryDir dir;
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->addNew());
    QVERIFY(rs->field(kName).setValue(u"甲"_qs));
    const QByteArray photo = testphotos::coloured({2400, 1600}, Qt::red);
    QVERIFY(confirmPhoto(rs, saveFile(dir, u"big.jpg"_qs, photo)).saved.isOk());
    const qint64 id = rs->currentRowId();
    Database db = book.open();
    Result<QByteArray> copy = previews::readScreenCopy(db, u"teacher"_qs, id, photo.size());
    QVERIFY2(copy, qPrintable(copy.toString()));
    const QImage image = QImage::fromData(copy.value());
    QCOMPARE(image.size(), QSize(1200, 800));
    QVERIFY(testphotos::nearColour(centre(image), Qt::red));
    Result<QByteArray> stale = previews::readScreenCopy(db, u"teacher"_qs, id, photo.size() + 1);
    QVERIFY(stale && stale->isEmpty());
    // A copy longer than any this program writes (a hostile book) is not read into memory.
    QVERIFY(db.exec(u"UPDATE mb_photo_preview SET screen_copy = zeroblob(%1)"_qs.arg(previews::kMaxScreenCopyBytes + 1)));
    Result<QByteArray> hostile = previews::readScreenCopy(db, u"teacher"_qs, id, photo.size());
    QVERIFY(hostile && hostile->isEmpty());

    // A book whose previews were kept before copies were: its rows read as having no copy, and the next photo
    // stored gives the table the column and keeps its copy; the older rows' previews still read.
    TestBook older;
    Database olderDb = older.open();
    QVERIFY(olderDb.exec(u"CREATE TABLE mb_photo_preview (kind TEXT NOT NULL, row_id INTEGER NOT NULL, "
                         "photo_size INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, "
                         "picture BLOB NOT NULL, PRIMARY KEY (kind, row_id)) WITHOUT ROWID"_qs));
    const QByteArray oldPreview = testphotos::coloured({400, 267}, Qt::green);
    QVERIFY(olderDb.exec(u"INSERT INTO mb_photo_preview VALUES ('teacher', 7, 1000, 1200, 800, x'%1')"_qs
                             .arg(QString::fromLatin1(oldPreview.toHex()))));
    Result<QByteArray> none = previews::readScreenCopy(olderDb, u"teacher"_qs, 7, 1000);
    QVERIFY2(none, qPrintable(none.toString()));
    QVERIFY(none->isEmpty());
    PhotoReader reader(photo);
    const std::optional<MadePreview> made = makePreview(reader, photo.size());
    QVERIFY(made && !made->stored.screenCopy.isEmpty());
    QVERIFY(olderDb.inWriteTransaction([&] { return previews::replace(olderDb, u"teacher"_qs, 8, made->stored); }));
    Result<QByteArray> added = previews::readScreenCopy(olderDb, u"teacher"_qs, 8, photo.size());
    QVERIFY(added && QImage::fromData(added.value()).size() == QSize(1200, 800));
    Result<std::optional<StoredPreview>> kept = previews::read(olderDb, u"teacher"_qs, 7, 1000);
    QVERIFY(kept && kept.value() && kept.value()->picture == oldPreview);
}

void TestPhotoPreview::laterPreviewYieldsToAnyChangeMeanwhile()
{
    TestBook book;
    const QByteArray photo = testphotos::coloured({1200, 800}, Qt::red);
    // The same length, other bytes: only the bytes tell it from the photo the preview was made of.
    QByteArray other = photo;
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x5a);
    const qint64 id = book.insert(u"teacher"_qs, {{kPhoto, photo}});
    const qint64 neighbour = book.insert(u"teacher"_qs, {{kPhoto, photo}});
    PhotoReader reader(photo);
    const std::optional<MadePreview> made = makePreview(reader, photo.size());
    QVERIFY(made);
    Database maker = book.open();
    auto version = [&maker] { return maker.scalar(u"PRAGMA data_version"_qs).value(); };

    // Nothing stored by anyone since the photo was read: the preview is stored, once.
    qint64 at = version();
    Result<bool> stored = previews::storeMadeLater(maker, u"teacher"_qs, id, made->stored, at, photo);
    QVERIFY(stored && stored.value());
    QCOMPARE(previewRow(book, u"teacher"_qs, id)->natural, QSize(1200, 800));
    stored = previews::storeMadeLater(maker, u"teacher"_qs, id, made->stored, at, photo);
    QVERIFY(stored && !stored.value());

    // Another connection stored something else meanwhile: the photo is still the one read, the preview is stored.
    at = version();
    book.insert(u"class"_qs, {{u"姓名"_qs, u"甲"_qs}});
    stored = previews::storeMadeLater(maker, u"teacher"_qs, neighbour, made->stored, at, photo);
    QVERIFY(stored && stored.value());

    // The photo itself was changed meanwhile, to one of the same length: not stored.
    const qint64 third = book.insert(u"teacher"_qs, {{kPhoto, photo}});
    at = version();
    {
        Database writer = book.open();
        Result<Statement> update = writer.prepare(u"UPDATE teacher SET 照片 = ? WHERE rowid = ?"_qs);
        QVERIFY(update && update->bindAll({other, third}) && update->run());
    }
    stored = previews::storeMadeLater(maker, u"teacher"_qs, third, made->stored, at, photo);
    QVERIFY(stored && !stored.value());
    QVERIFY(!previewRow(book, u"teacher"_qs, third));
}

void TestPhotoPreview::makerServesAnOlderBook()
{
    TestBook book;
    const qint64 large = book.insert(u"school"_qs, {{kPhoto, testphotos::coloured({1200, 800}, Qt::red)}});
    const qint64 small = book.insert(u"school"_qs, {{kPhoto, testphotos::coloured({300, 200}, Qt::blue)}});
    const qint64 damaged = book.insert(u"school"_qs, {{kPhoto, QByteArray("\xff\xd8 no picture")}});
    const qint64 empty = book.insert(u"school"_qs, {{u"文字简介"_qs, u"无照片"_qs}});
    const qint64 neighbour = book.insert(u"school"_qs, {{kPhoto, testphotos::coloured({1600, 1200}, Qt::green)}});
    // Over 16 MB, most of it comments: decoded as it is read from the book rather than copied out first.
    QByteArray longPhoto = testphotos::coloured({1200, 800}, Qt::yellow);
    const QByteArray comment = QByteArray::fromHex("fffefffd") + QByteArray(0xfffd - 2, 'c');
    while (longPhoto.size() <= 17 * 1024 * 1024)
        longPhoto.insert(2, comment);
    const qint64 longOne = book.insert(u"school"_qs, {{kPhoto, longPhoto}});

    BookSession session(book.paths(), defaultDatabasePassword());
    PreviewMaker maker(session.opener());
    QSignalSpy ready(&maker, &PreviewMaker::pictureReady);
    struct Case {
        qint64 row;
        QColor colour; // invalid: no picture
        QSize size;
        bool stored;
    };
    quint64 ticket = 0;
    // The large photo's picture is its preview (400 x 267) brought to the bound; the small one is decoded to it.
    for (const Case& c : {Case{large, Qt::red, {200, 134}, true}, Case{small, Qt::blue, {200, 133}, false},
                          Case{damaged, QColor(), {}, false}, Case{empty, QColor(), {}, false},
                          Case{longOne, Qt::yellow, {200, 134}, true}}) {
        maker.request(u"school"_qs, c.row, QSize(200, 134), ++ticket);
        QVERIFY(ready.wait(10000));
        const QList<QVariant> answer = ready.takeFirst();
        QCOMPARE(answer[0].toULongLong(), ticket);
        QCOMPARE(answer[2].toLongLong(), c.row);
        const QImage picture = answer[3].value<QImage>();
        QCOMPARE(picture.isNull(), !c.colour.isValid());
        if (c.colour.isValid()) {
            QCOMPARE(picture.size(), c.size);
            QVERIFY(testphotos::nearColour(centre(picture), c.colour));
        }
        QCOMPARE(previewRow(book, u"school"_qs, c.row).has_value(), c.stored);
    }
    QCOMPARE(previewRow(book, u"school"_qs, large)->natural, QSize(1200, 800));

    // Prepared ahead: stored without an answer. The request after it is answered once the preview is there.
    maker.prepare(u"school"_qs, {neighbour}, ++ticket);
    maker.request(u"school"_qs, large, QSize(200, 134), ticket);
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.first()[2].toLongLong(), large);
    QCOMPARE(previewRow(book, u"school"_qs, neighbour)->natural, QSize(1600, 1200));
}

void TestPhotoPreview::makerAnswersOnlyTheLatestTicket()
{
    TestBook book;
    QList<qint64> rows;
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    for (const QColor& colour : colours)
        rows << book.insert(u"teacher"_qs, {{kPhoto, testphotos::coloured({2400, 1600}, colour)}});
    BookSession session(book.paths(), defaultDatabasePassword());
    PreviewMaker maker(session.opener());
    QSignalSpy ready(&maker, &PreviewMaker::pictureReady);
    // Asked for one after the other faster than they can be made: only the last is answered.
    quint64 ticket = 0;
    for (const qint64 row : rows)
        maker.request(u"teacher"_qs, row, QSize(200, 134), ++ticket);
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.first()[0].toULongLong(), ticket);
    QCOMPARE(ready.first()[2].toLongLong(), rows.last());
    QVERIFY(testphotos::nearColour(centre(ready.first()[3].value<QImage>()), colours.last()));
}

// The class directory's small pictures of people are made from a photo's preview where it has one.
void TestPhotoPreview::directoryThumbnailsComeFromThePreview()
{
    TestBook book;
    const QByteArray photo = testphotos::coloured({1600, 1200}, Qt::red);
    const qint64 withPreview = book.insert(u"class"_qs, {{kPhoto, photo}});
    const qint64 without = book.insert(u"class"_qs, {{kPhoto, photo}});
    // A preview told apart from its photo by its colour: a thumbnail in that colour was made from it.
    const QByteArray other = testphotos::coloured({1600, 1200}, Qt::blue);
    PhotoReader reader(other);
    std::optional<MadePreview> made = makePreview(reader, other.size());
    QVERIFY(made);
    made->stored.photoSize = photo.size();
    {
        Database db = book.open();
        QVERIFY(db.inWriteTransaction([&] { return previews::replace(db, u"class"_qs, withPreview, made->stored); }));
    }
    BookSession session(book.paths(), defaultDatabasePassword());
    PhotoThumbnails thumbnails(session.opener(), QSize(48, 48));
    QSignalSpy ready(&thumbnails, &PhotoThumbnails::thumbnailReady);
    for (const auto& [row, colour] : {std::pair{withPreview, QColor(Qt::blue)}, std::pair{without, QColor(Qt::red)}}) {
        QVERIFY(thumbnails.thumbnail(PersonKind::Classmate, row).isNull());
        QVERIFY(ready.wait(10000));
        const QImage thumbnail = thumbnails.thumbnail(PersonKind::Classmate, row);
        QCOMPARE(thumbnail.size(), QSize(48, 36));
        QVERIFY(testphotos::nearColour(centre(thumbnail), colour));
    }
}

QTEST_MAIN(TestPhotoPreview)
#include "tst_photopreview.moc"
