/*
 * Tests Form5, the photo picker: which files and folders it lists, how it fits a preview into its
 * frame, and what its OK button (Command1) hands back. Most cases run inside MainWindowFixture. A
 * view's Command1 opens the picker while editing, and the picker's photoChosen result goes to the
 * view that opened it, even if another view has become current. After OK the picker is deleted
 * through a posted deferred delete, so tests flush DeferredDelete events before checking that it
 * has closed. Invalid folders, broken JPEGs and images too large to show leave the view's photo
 * and measurements unchanged.
 */
#include "Jpeg.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"
#include "TestPhotos.h"

#include "gui/views/Form5.h"
#include "gui/views/ImageBox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>

// The rows of photoGoesOnlyIntoTheEditOfTheViewThatOpenedIt carry RecordKind values, so QFETCH
// needs the type registered as a metatype.
Q_DECLARE_METATYPE(mb::RecordKind)

using namespace mb;

namespace {
// Returns the texts of the file list (File1) in display order.
QStringList files(const Form5* picker)
{
    QStringList out;
    for (int i = 0; i < picker->File1->count(); ++i)
        out << picker->File1->item(i)->text();
    return out;
}

// Makes the named file the current item, which is what drives the preview. The test fails if the
// name is not listed exactly.
void select(Form5* picker, const QString& name)
{
    const QList<QListWidgetItem*> found = picker->File1->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    picker->File1->setCurrentItem(found.first());
}

// Starts an edit with mnurepair before clicking the view's Command1, because the button only works
// while editing. The result is null if no picker opened.
Form5* openPicker(MainWindowFixture& f, RecordKind kind)
{
    f.w().mnurepair->trigger();
    f.w().view(kind)->findChild<QPushButton*>(u"Command1"_qs)->click();
    return f.w().photoPicker();
}
} // namespace

class TestPhotoPicker : public QObject {
    Q_OBJECT
private slots:
    void previewIsFittedIntoItsFrame_data();
    void previewIsFittedIntoItsFrame();
    void onlyJpgFilesAreListed();
    void okHandsThePhotoToTheViewThatOpenedIt();
    void photoGoesOnlyIntoTheEditOfTheViewThatOpenedIt_data();
    void photoGoesOnlyIntoTheEditOfTheViewThatOpenedIt();
    void campusViewFitsInItsOwnFrame();
    void secondOkReplacesTheFirst();
    void okWithoutAFileStoresTheFolder();
    void unreadableFolderOrFileLeavesEverythingAsItWas();
    void photoTooLargeToShowIsSaidSoAndNotTaken();
    void pickerOpensOnlyWhileEditing();
    void tabWalksTheControlsInOrder();
};

void TestPhotoPicker::previewIsFittedIntoItsFrame_data()
{
    QTest::addColumn<QSize>("pixels");
    // Sizes are in twips at 15 per pixel: 300 x 200 pixels are the row's 4500 x 3000.
    QTest::addColumn<QRectF>("fit"); // left, top, width, height in twips
    // The width is always fitted to 3000, and the height keeps the aspect ratio and is centred on
    // 1627.5. For 2000 high, the top is 1627.5 - 1000 = 627.5. For 4800 high, the top is 1627.5 -
    // 2400 = -772.5, so the image overflows the frame.
    QTest::newRow("4500 x 3000") << QSize(300, 200) << QRectF(307.5, 627.5, 3000, 2000);
    QTest::newRow("1500 x 2400, clipped") << QSize(100, 160) << QRectF(307.5, -772.5, 3000, 4800);
}

void TestPhotoPicker::previewIsFittedIntoItsFrame()
{
    QFETCH(QSize, pixels);
    QFETCH(QRectF, fit);
    QTemporaryDir dir;
    writeFile(dir.path(), u"p.jpg"_qs, makeJpeg(pixels.width(), pixels.height()));
    Form5 picker;
    QSignalSpy handed(&picker, &Form5::photoChosen);
    QVERIFY(picker.setFolder(dir.path()));
    select(&picker, u"p.jpg"_qs);
    QCOMPARE(picker.previewFit().left, float(fit.left()));
    QCOMPARE(picker.previewFit().top, float(fit.top()));
    QCOMPARE(picker.previewFit().width, float(fit.width()));
    QCOMPARE(picker.previewFit().height, float(fit.height()));
    QVERIFY(picker.Image1->hasPicture());
    // Selecting a file only previews it. photoChosen is emitted only by OK.
    QCOMPARE(handed.count(), 0); // a preview hands nothing over
}

void TestPhotoPicker::onlyJpgFilesAreListed()
{
    QTemporaryDir dir;
    const QByteArray jpeg = makeJpeg(10, 10);
    // Only the .jpg extension is accepted, in any letter case. The .jpeg, .png and .bmp files are
    // left out.
    for (const QString& name : {u"a.jpg"_qs, u"B.JPG"_qs, u"c.jpeg"_qs, u"d.png"_qs, u"e.bmp"_qs, u"f.Jpg"_qs})
        writeFile(dir.path(), name, jpeg);
    // A directory whose name ends in .jpg must not appear among the files.
    QVERIFY(QDir(dir.path()).mkdir(u"sub.jpg"_qs));
    Form5 picker;
    QVERIFY(picker.setFolder(dir.path()));
    // The expected list keeps the given file order: a, B, then f.
    QCOMPARE(files(&picker), (QStringList{u"a.jpg"_qs, u"B.JPG"_qs, u"f.Jpg"_qs}));

    QTemporaryDir others;
    writeFile(others.path(), u"x.jpeg"_qs, jpeg);
    writeFile(others.path(), u"y.png"_qs, jpeg);
    QVERIFY(picker.setFolder(others.path()));
    // A folder with no .jpg file gives an empty list, not an error.
    QVERIFY(files(&picker).isEmpty());
    // The folder list offers the sub-folder, which opens on activation.
    QVERIFY(picker.setFolder(dir.path()));
    // The folder list (Dir1) shows the sub-folder. Its exact item text is not checked, only that
    // one item ends with the name.
    const QList<QListWidgetItem*> sub = picker.Dir1->findItems(u"sub.jpg"_qs, Qt::MatchEndsWith);
    QCOMPARE(sub.size(), 1);
    // Activating the item moves the picker's folder into that sub-folder.
    picker.Dir1_Change(sub.first());
    QCOMPARE(picker.folder(), QDir(dir.path()).filePath(u"sub.jpg"_qs));
}

void TestPhotoPicker::okHandsThePhotoToTheViewThatOpenedIt()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"S"_qs}});
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    Form5* picker = openPicker(f, RecordKind::Teacher);
    QVERIFY(picker);
    // Here the photo is written into the fixture's own dir and picked from there.
    const QString path = writeFile(f.dir.path(), u"wide.jpg"_qs, makeJpeg(300, 200));
    QVERIFY(picker->setFolder(f.dir.path()));
    select(picker, u"wide.jpg"_qs);

    // The classmate view becomes current while the picker stays open, so OK must not follow the
    // current view.
    f.w().mnustudent->trigger(); // the classmate view becomes current while the picker stays open
    QVERIFY(f.w().photoPicker());
    picker->Command1->click();
    RecordView* teacher = f.w().view(RecordKind::Teacher);
    QCOMPARE(teacher->chosenPhoto(), path);
    QVERIFY(f.w().view(RecordKind::Classmate)->chosenPhoto().isEmpty());
    // A 300 x 200 photo is 4500 x 3000 twips, and the teacher frame fits it to 3000 x 2000.
    QCOMPARE(teacher->photoMeasurements().width, 3000.0f);
    QCOMPARE(teacher->photoMeasurements().height, 2000.0f);
    QCOMPARE(f.w().view(RecordKind::Classmate)->photoMeasurements().height, 0.0f);
    // The picker is removed by a deferred delete, so posted deletions must run before
    // photoPicker() can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.w().photoPicker()); // closed
    // Closing the picker returned to the teacher view, so the confirm saves the teacher being added.
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);
    f.w().mnuok->trigger();
    // The added teacher is the last row. The first row, inserted without a photo, stays as it was.
    QCOMPARE(f.column(u"teacher"_qs, u"照片"_qs).last().toByteArray(), makeJpeg(300, 200));
    QVERIFY(f.column(u"class"_qs, u"照片"_qs).first().isNull());
}

void TestPhotoPicker::photoGoesOnlyIntoTheEditOfTheViewThatOpenedIt_data()
{
    QTest::addColumn<RecordKind>("owner");
    QTest::addColumn<RecordKind>("other");
    QTest::newRow("teacher picks, classmate current") << RecordKind::Teacher << RecordKind::Classmate;
    QTest::newRow("classmate picks, teacher current") << RecordKind::Classmate << RecordKind::Teacher;
}

// Two views open, the picker opened by one of them: whichever view is current when 确定 is pressed, the photo goes
// into the edit of the view that opened the picker and nowhere else.
void TestPhotoPicker::photoGoesOnlyIntoTheEditOfTheViewThatOpenedIt()
{
    QFETCH(RecordKind, owner);
    QFETCH(RecordKind, other);
    auto tableOf = [](RecordKind kind) { return kind == RecordKind::Teacher ? u"teacher"_qs : u"class"_qs; };
    auto open = [](MainWindowFixture& f, RecordKind kind) {
        (kind == RecordKind::Teacher ? f.w().mnuteacher : f.w().mnustudent)->trigger();
    };
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"S"_qs}});
    // The other view is opened first and the owner last, so the owner is current when its Command1
    // opens the picker.
    open(f, other);
    open(f, owner);
    QVERIFY(f.w().isVisible());
    Form5* picker = openPicker(f, owner);
    QVERIFY(picker);
    const QByteArray photo = makeJpeg(300, 200);
    const QString path = writeFile(f.dir.path(), u"mine.jpg"_qs, photo);
    QVERIFY(picker->setFolder(f.dir.path()));
    select(picker, u"mine.jpg"_qs);

    // The other view is brought back to the front, so OK happens while the view that did not open
    // the picker is current.
    open(f, other); // the other view comes to the front while the picker stays open
    QCOMPARE(f.w().state().recordKind, other);
    QSignalSpy handed(picker, &Form5::photoChosen);
    picker->Command1->click();
    QCOMPARE(handed.count(), 1);
    RecordView* ownerView = f.w().view(owner);
    RecordView* otherView = f.w().view(other);
    QCOMPARE(ownerView->chosenPhoto(), path);
    QVERIFY(otherView->chosenPhoto().isEmpty());
    QCOMPARE(ownerView->photoMeasurements().height, 2000.0f);
    QCOMPARE(otherView->photoMeasurements().height, 0.0f);
    // The other view neither holds a chosen path nor shows the picture in Image1.
    QVERIFY(!otherView->Image1->hasPicture());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.w().photoPicker());
    // Closing the picker made the owner view current again, so the confirm saves the owner's edit.
    QCOMPARE(f.w().state().recordKind, owner);
    f.w().mnuok->trigger();
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.column(tableOf(owner), u"照片"_qs).first().toByteArray(), photo);
    QVERIFY(f.column(tableOf(other), u"照片"_qs).first().isNull());

    // The other view's own edit has no photo waiting for it.
    open(f, other);
    // A fresh edit and confirm in the other view stores no photo, so nothing was left waiting
    // there.
    f.w().mnurepair->trigger();
    f.w().mnuok->trigger();
    QVERIFY(f.column(tableOf(other), u"照片"_qs).first().isNull());
    // The owner's chosen path is cleared once its edit has been saved.
    QVERIFY(ownerView->chosenPhoto().isEmpty());
}

void TestPhotoPicker::campusViewFitsInItsOwnFrame()
{
    MainWindowFixture f;
    f.w().mnusign->trigger();
    Form5* picker = openPicker(f, RecordKind::Campus);
    // 300 x 150 pixels are 4500 x 2250 twips. Scaled to a width of 3000, the height is 1500.
    writeFile(f.dir.path(), u"yard.jpg"_qs, makeJpeg(300, 150)); // 4500 x 2250 twips
    QVERIFY(picker->setFolder(f.dir.path()));
    select(picker, u"yard.jpg"_qs);
    picker->Command1_Click();
    const PhotoFit& fit = f.w().view(RecordKind::Campus)->photoMeasurements();
    QCOMPARE(fit.width, 3000.0f);
    QCOMPARE(fit.height, 1500.0f);
    // The campus frame gives its own offsets, 427.5 and 877.5, unlike the teacher frame's 307.5
    // left.
    QCOMPARE(fit.left, 427.5f);
    QCOMPARE(fit.top, 877.5f);
}

void TestPhotoPicker::secondOkReplacesTheFirst()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}});
    f.w().mnuteacher->trigger();
    writeFile(f.dir.path(), u"one.jpg"_qs, makeJpeg(40, 40));
    const QString second = writeFile(f.dir.path(), u"two.jpg"_qs, makeJpeg(50, 40));
    // Each pass opens a new picker and deletes the old one before the next pass, so the second OK
    // goes into the same edit as the first.
    for (const QString& name : {u"one.jpg"_qs, u"two.jpg"_qs}) {
        Form5* picker = openPicker(f, RecordKind::Teacher);
        QVERIFY(picker->setFolder(f.dir.path()));
        select(picker, name);
        picker->Command1_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only the second path remains: a later OK overwrites the earlier choice.
    QCOMPARE(f.w().view(RecordKind::Teacher)->chosenPhoto(), second);
    f.w().mnuok->trigger();
    QCOMPARE(f.column(u"teacher"_qs, u"照片"_qs).first().toByteArray(), makeJpeg(50, 40));
}

void TestPhotoPicker::okWithoutAFileStoresTheFolder()
{
    QTemporaryDir dir;
    Form5 picker;
    QSignalSpy handed(&picker, &Form5::photoChosen);
    QVERIFY(picker.setFolder(dir.path()));
    picker.Command1_Click();
    QCOMPARE(handed.count(), 1);
    // With no file selected, OK hands over the cleaned folder path with a trailing slash.
    QCOMPARE(handed.first().first().toString(), QDir::cleanPath(dir.path()) + u"/"_qs);
}

void TestPhotoPicker::unreadableFolderOrFileLeavesEverythingAsItWas()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}, {u"照片"_qs, makeJpeg(300, 200)}});
    f.w().mnuteacher->trigger();
    Form5* picker = openPicker(f, RecordKind::Teacher);
    QVERIFY(picker->setFolder(f.dir.path()));
    // A missing folder makes setFolder return false, keeps the previous folder and puts a notice
    // on the picker.
    QVERIFY(!picker->setFolder(f.dir.filePath(u"no such folder"_qs)));
    QCOMPARE(picker->folder(), QDir::cleanPath(f.dir.path()));
    QVERIFY(!picker->notice->text().isEmpty());

    // The 20 bytes begin like a JPEG but cannot be decoded. Selecting them puts the file name in
    // the notice.
    writeFile(f.dir.path(), u"broken.jpg"_qs, QByteArray("\xff\xd8 not really a jpeg", 20));
    QVERIFY(picker->setFolder(f.dir.path()));
    select(picker, u"broken.jpg"_qs);
    QVERIFY(picker->notice->text().contains(u"broken.jpg"_qs));
    picker->Command1_Click();
    // OK on an unreadable file neither closes the picker nor hands the file over.
    QVERIFY(f.w().photoPicker()); // still open and usable
    QVERIFY(f.w().view(RecordKind::Teacher)->chosenPhoto().isEmpty());
    // The height of 2000 comes from the record's stored 300 x 200 photo, which stays as it was.
    QCOMPARE(f.w().view(RecordKind::Teacher)->photoMeasurements().height, 2000.0f);
}

// A small progressive JPEG claiming 10950 x 10950 pixels: the picker says it is too large to show and keeps it out.
void TestPhotoPicker::photoTooLargeToShowIsSaidSoAndNotTaken()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}, {u"照片"_qs, makeJpeg(300, 200)}});
    f.w().mnuteacher->trigger();
    Form5* picker = openPicker(f, RecordKind::Teacher);
    // A small progressive image is marked as 10950 x 10950 pixels, larger than the picker will
    // show.
    writeFile(f.dir.path(), u"huge.jpg"_qs,
              testphotos::claimingSize(testphotos::progressiveJpeg({96, 64}), 10950, 10950));
    QVERIFY(picker->setFolder(f.dir.path()));
    select(picker, u"huge.jpg"_qs);
    // The notice is compared in full: a fixed message, a line break, then the file name.
    QCOMPARE(picker->notice->text(), u"照片太大，无法显示：\nhuge.jpg"_qs);
    picker->Command1_Click();
    QVERIFY(f.w().photoPicker());
    QVERIFY(f.w().view(RecordKind::Teacher)->chosenPhoto().isEmpty());
    QCOMPARE(f.w().view(RecordKind::Teacher)->photoMeasurements().height, 2000.0f);
}

void TestPhotoPicker::pickerOpensOnlyWhileEditing()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    auto* button = f.w().view(RecordKind::Teacher)->findChild<QPushButton*>(u"Command1"_qs);
    // The button is labelled 添加照片 and is disabled while browsing, so a click then opens nothing.
    QCOMPARE(button->text(), u"添加照片"_qs);
    QVERIFY(!button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!f.w().photoPicker());
    f.w().mnuadd->trigger();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(f.w().photoPicker());
    QCOMPARE(f.w().photoPicker()->windowTitle(), u"添加照片"_qs);
    // A second click brings the same picker to the front.
    Form5* first = f.w().photoPicker();
    // While a picker is open, another click reuses it instead of making a second one.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.w().photoPicker(), first);
}

void TestPhotoPicker::tabWalksTheControlsInOrder()
{
    MainWindowFixture f;
    f.w().activateWindow();
    // The main window must be active for Tab key clicks to move the focus.
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    Form5* picker = openPicker(f, RecordKind::Teacher);
    QVERIFY(picker);
    picker->Drive1->setFocus();
    QList<QWidget*> walked{QApplication::focusWidget()};
    // Four Tab presses after Drive1 visit the next four controls, giving the five entries of
    // order.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget();
    }
    const QList<QWidget*> order{picker->Drive1, picker->Dir1, picker->File1, picker->Picture1, picker->Command1};
    QCOMPARE(walked, order);
}

QTEST_MAIN(TestPhotoPicker)
#include "tst_photopicker.moc"
