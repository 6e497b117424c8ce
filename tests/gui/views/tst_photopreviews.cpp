#include "MainWindowFixture.h"
#include "TestPhotos.h"

#include "core/common/Twips.h"
#include "gui/views/ImageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <optional>

using namespace mb;

namespace {

const QString kName = u"姓名"_qs;
const QString kPhoto = u"照片"_qs;

// The colour the view shows, or an invalid colour when it shows no picture.
QColor shownColour(const RecordView* view)
{
    const QImage picture = view->Image1->picture();
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The natural size of the preview stored for a record, or nothing.
std::optional<QSize> storedPreview(MainWindowFixture& f, const QString& table, qint64 rowId)
{
    Result<Database> db = Database::open(f.dir.filePath(u"gm.mdb"_qs), defaultDatabasePassword());
    if (!db)
        return std::nullopt;
    Result<Statement> stmt =
        db->prepare(u"SELECT width, height FROM mb_photo_preview WHERE kind = ? AND row_id = ?"_qs);
    if (!stmt || !stmt->bindAll({table, rowId}) || !stmt->step().value())
        return std::nullopt;
    return QSize(int(stmt->columnInt64(0)), int(stmt->columnInt64(1)));
}

// Waits until the view shows the current row's photo as it will stay.
bool settle(RecordView* view)
{
    if (!view->isPhotoPending())
        return true;
    QSignalSpy shown(view, &RecordView::photoShown);
    return shown.wait(10000) && !view->isPhotoPending();
}

// Files this process holds open on the book, deleted or not.
int openHandlesOn(const QString& path)
{
    int count = 0;
    const QString target = QFileInfo(path).absoluteFilePath();
    const QDir fds(u"/proc/self/fd"_qs);
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(target))
            ++count;
    }
    return count;
}

} // namespace

class TestPhotoPreviews : public QObject {
    Q_OBJECT
private slots:
    void confirmStoresTheShownPreview();
    void olderBookGetsPreviewsWhileBrowsing();
    void fastMovesNeverShowAnotherRecordsPhoto();
    void pictureOfARecordLeftIsNeverShown();
    void refusedPhotoShowsNothingAndGetsNoPreview_data();
    void refusedPhotoShowsNothingAndGetsNoPreview();
    void wipeLeavesNoConnectionOpen();
};

// Through the window: a confirmed photo's preview is what the view shows at once; a new photo replaces it, and
// deleting the record removes it.
void TestPhotoPreviews::confirmStoresTheShownPreview()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    RecordView* view = f.w().view(RecordKind::Teacher);
    f.w().mnuadd->trigger();
    view->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"张老师"_qs);
    view->choosePhoto(writeFile(f.dir.path(), u"red.jpg"_qs, testphotos::coloured({1200, 800}, Qt::red)));
    f.w().mnuok->trigger();
    QVERIFY(f.prompt.shown.isEmpty());
    const qint64 id = f.rs(RecordKind::Teacher)->currentRowId();
    QCOMPARE(storedPreview(f, u"teacher"_qs, id), std::optional<QSize>(QSize(1200, 800)));
    // Shown from the preview without waiting, fitted by the photo's own size and decoded no larger than shown.
    QVERIFY(!view->isPhotoPending());
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::red));
    QCOMPARE(view->Image2->naturalSize(), QSize(1200, 800));
    QCOMPARE(view->photoMeasurements().naturalWidth, 18000.0);
    QCOMPARE(view->Image1->size(), QSize(200, 133));
    QVERIFY(view->Image1->picture().width() <= 200 * view->devicePixelRatioF());
    // The photo column holds the file as it was.
    QCOMPARE(f.column(u"teacher"_qs, kPhoto).first().toByteArray(), testphotos::coloured({1200, 800}, Qt::red));

    // Another photo: another preview.
    f.w().mnurepair->trigger();
    view->choosePhoto(writeFile(f.dir.path(), u"blue.jpg"_qs, testphotos::coloured({800, 1200}, Qt::blue)));
    f.w().mnuok->trigger();
    QCOMPARE(storedPreview(f, u"teacher"_qs, id), std::optional<QSize>(QSize(800, 1200)));
    // Browsing back to the record shows the new photo.
    f.w().mnufirst->trigger();
    QVERIFY(!view->isPhotoPending());
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::blue));
    QCOMPARE(view->Image2->naturalSize(), QSize(800, 1200));

    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnudel->trigger();
    QVERIFY(f.column(u"teacher"_qs, kName).isEmpty());
    QCOMPARE(storedPreview(f, u"teacher"_qs, id), std::nullopt);
}

// A book made before previews: the photo is measured at once, its picture follows, and its preview is stored, so
// that the next visit finds it.
void TestPhotoPreviews::olderBookGetsPreviewsWhileBrowsing()
{
    MainWindowFixture f;
    f.insert(u"class"_qs, {{kName, u"甲"_qs}, {kPhoto, testphotos::coloured({1600, 1200}, Qt::red)}});
    f.insert(u"class"_qs, {{kName, u"乙"_qs}, {kPhoto, testphotos::coloured({1200, 1600}, Qt::blue)}});
    f.w().mnustudent->trigger();
    RecordView* view = f.w().view(RecordKind::Classmate);
    // Measured and fitted at once, whether or not the picture has come.
    QCOMPARE(view->Image2->naturalSize(), QSize(1600, 1200));
    QCOMPARE(view->photoMeasurements().targetHeight, 2250.0);
    QVERIFY(settle(view));
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::red));
    QCOMPARE(storedPreview(f, u"class"_qs, 1), std::optional<QSize>(QSize(1600, 1200)));

    f.w().mnunext->trigger();
    QCOMPARE(view->photoMeasurements().naturalHeight, 24000.0);
    QVERIFY(settle(view));
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::blue));
    QCOMPARE(storedPreview(f, u"class"_qs, 2), std::optional<QSize>(QSize(1200, 1600)));

    // Back again: the stored preview, without waiting.
    f.w().mnupre->trigger();
    QVERIFY(!view->isPhotoPending());
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::red));
}

// Moves faster than the photos can be decoded: the view shows each record's own photo or nothing, never the photo
// of a record passed on the way, and ends on the photo of the record it stands on.
void TestPhotoPreviews::fastMovesNeverShowAnotherRecordsPhoto()
{
    MainWindowFixture f;
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::darkRed};
    for (int i = 0; i < colours.size(); ++i) {
        // Every third photo is small enough to be shown from its own bytes.
        const QSize size = i % 3 == 2 ? QSize(300, 200) : QSize(2400, 1600);
        f.insert(u"teacher"_qs, {{kName, QString::number(i)}, {kPhoto, testphotos::coloured(size, colours[i])}});
    }
    f.w().mnuteacher->trigger();
    RecordView* view = f.w().view(RecordKind::Teacher);
    auto currentColour = [&] { return colours[f.currentName(RecordKind::Teacher).toInt()]; };
    int wrong = 0;
    auto check = [&] {
        const QColor shown = shownColour(view);
        if (shown.isValid() && !testphotos::nearColour(shown, currentColour()))
            ++wrong;
    };
    connect(view, &RecordView::photoShown, this, check);

    for (const char* step : {"next", "next", "next", "next", "next", "pre", "pre", "next", "last", "first", "next"}) {
        f.w().toolbarButton(QString::fromLatin1(step))->trigger();
        check();
    }
    QVERIFY(settle(view));
    QCOMPARE(wrong, 0);
    QCOMPARE(f.currentName(RecordKind::Teacher), u"1"_qs);
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::green));

    // And on through rows whose previews were made ahead or on the way, waiting for each.
    for (int i = 2; i < colours.size(); ++i) {
        f.w().mnunext->trigger();
        QVERIFY(settle(view));
        QVERIFY2(testphotos::nearColour(shownColour(view), colours[i]), qPrintable(QString::number(i)));
    }
    QCOMPARE(wrong, 0);
}

// The picture of a record still being decoded when the view moves on arrives while the view waits for another
// record's: it is not shown there, and the view ends on its own record's photo.
void TestPhotoPreviews::pictureOfARecordLeftIsNeverShown()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{kName, u"0"_qs}, {kPhoto, testphotos::coloured({3000, 2000}, Qt::yellow)}});
    f.insert(u"teacher"_qs, {{kName, u"1"_qs}});
    f.insert(u"teacher"_qs, {{kName, u"2"_qs}, {kPhoto, testphotos::coloured({3000, 2000}, Qt::blue)}});
    f.insert(u"teacher"_qs, {{kName, u"3"_qs}, {kPhoto, testphotos::coloured({300, 200}, Qt::green)}});
    f.insert(u"teacher"_qs, {{kName, u"4"_qs}, {kPhoto, testphotos::coloured({3000, 2000}, Qt::red)}});
    f.w().mnuteacher->trigger();
    RecordView* view = f.w().view(RecordKind::Teacher);
    // The first picture: the decoding thread is up and idle afterwards (the record after has no photo).
    QVERIFY(settle(view));
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::yellow));

    QList<QColor> shown;
    connect(view, &RecordView::photoShown, this, [&] { shown << shownColour(view); });
    f.w().mnulast->trigger(); // the red photo is being decoded from now on
    QVERIFY(view->isPhotoPending());
    f.w().mnupre->trigger(); // a small photo, shown at once
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::green));
    f.w().mnupre->trigger(); // asked for after the red one
    QVERIFY(view->isPhotoPending());
    QVERIFY(!shownColour(view).isValid()); // nothing of the record before
    QVERIFY(settle(view));
    QCOMPARE(f.currentName(RecordKind::Teacher), u"2"_qs);
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::blue));
    for (const QColor& colour : std::as_const(shown))
        QVERIFY2(!testphotos::nearColour(colour, Qt::red), "the photo of a record left was shown on another");
}

void TestPhotoPreviews::refusedPhotoShowsNothingAndGetsNoPreview_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<bool>("confirmed"); // through the confirm command, else put in the book by another program
    QTest::addColumn<bool>("tooLarge");
    const QByteArray damaged("\xff\xd8 no picture");
    const QByteArray huge = testphotos::claimingSize(testphotos::progressiveJpeg({96, 64}), 10950, 10950);
    QTest::newRow("damaged, in the book") << damaged << false << false;
    QTest::newRow("damaged, confirmed") << damaged << true << false;
    QTest::newRow("too large to decode, in the book") << huge << false << true;
    QTest::newRow("too large to decode, confirmed") << huge << true << true;
}

void TestPhotoPreviews::refusedPhotoShowsNothingAndGetsNoPreview()
{
    QFETCH(QByteArray, photo);
    QFETCH(bool, confirmed);
    QFETCH(bool, tooLarge);
    MainWindowFixture f;
    // The record before it has a photo, so that showing nothing is seen to replace it.
    f.insert(u"teacher"_qs, {{kName, u"前"_qs}, {kPhoto, testphotos::coloured({300, 200}, Qt::blue)}});
    if (!confirmed)
        f.insert(u"teacher"_qs, {{kName, u"坏"_qs}, {kPhoto, photo}});
    f.w().mnuteacher->trigger();
    RecordView* view = f.w().view(RecordKind::Teacher);
    QVERIFY(testphotos::nearColour(shownColour(view), Qt::blue));
    if (confirmed) {
        f.w().mnuadd->trigger();
        view->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"坏"_qs);
        view->choosePhoto(writeFile(f.dir.path(), u"bad.jpg"_qs, photo));
        f.w().mnuok->trigger();
        f.w().mnufirst->trigger();
        QVERIFY(testphotos::nearColour(shownColour(view), Qt::blue));
    }
    f.w().mnulast->trigger();
    QCOMPARE(f.currentName(RecordKind::Teacher), u"坏"_qs);
    QVERIFY(settle(view));
    QVERIFY(!view->Image1->hasPicture());
    QVERIFY(!view->Image2->hasPicture());
    QCOMPARE(view->findChild<QLabel*>(u"photoNote"_qs)->isVisibleTo(view), tooLarge);
    QCOMPARE(storedPreview(f, u"teacher"_qs, 2), std::nullopt);
    QCOMPARE(f.column(u"teacher"_qs, kPhoto).last().toByteArray(), photo);
}

// The wipe closes every connection to the book, the preview maker's too, before it deletes the file.
void TestPhotoPreviews::wipeLeavesNoConnectionOpen()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{kName, u"甲"_qs}, {kPhoto, testphotos::coloured({1600, 1200}, Qt::red)}});
    f.insert(u"teacher"_qs, {{kName, u"乙"_qs}, {kPhoto, testphotos::coloured({1600, 1200}, Qt::blue)}});
    f.w().mnuteacher->trigger();
    QVERIFY(settle(f.w().view(RecordKind::Teacher)));
    QVERIFY(storedPreview(f, u"teacher"_qs, 1));
    const QString book = f.dir.filePath(u"gm.mdb"_qs);
    QVERIFY(openHandlesOn(book) >= 2); // the view's and the preview maker's

    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnuremove->trigger();
    QCOMPARE(f.programEnded, 1);
    QVERIFY(!QFile::exists(book));
    QCOMPARE(openHandlesOn(book), 0);
    // The next start's book has no previews of the old one.
    QVERIFY(f.create());
    QCOMPARE(storedPreview(f, u"teacher"_qs, 1), std::nullopt);
}

QTEST_MAIN(TestPhotoPreviews)
#include "tst_photopreviews.moc"
