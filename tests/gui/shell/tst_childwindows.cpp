// The main window as a person meets it: which window opens at what size, where a picked photo goes, what closing
// with an edit pending does, and which language Qt's own texts speak.
#include "Jpeg.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"

#include "gui/platform/Fonts.h"
#include "gui/platform/Translations.h"
#include "gui/views/Form5.h"
#include "gui/views/Form6.h"
#include "gui/intro/Form1.h"
#include "core/common/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QToolBar>
#include <QToolButton>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QSignalSpy>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace mb;

namespace {

// A view shown in the MDI area has its QMdiSubWindow as parent; a null widget, or one with any
// other parent, gives null.
QMdiSubWindow* holderOf(QWidget* w)
{
    return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
}

// Clicks the view's Command1 button as a user asks for a photo, then returns whatever picker the
// main window holds, which may be null. The view of that kind must already be open.
Form5* openPicker(MainWindowFixture& f, RecordKind kind)
{
    f.w().view(kind)->findChild<QPushButton*>(u"Command1"_qs)->click();
    return f.w().photoPicker();
}

// Points the picker at the folder and selects the file in its list. Exactly one exact match is
// required, so a missing or duplicated name fails here rather than later, when the photo is
// confirmed.
void pick(Form5* picker, const QString& folder, const QString& name)
{
    QVERIFY(picker->setFolder(folder));
    const QList<QListWidgetItem*> found = picker->File1->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    picker->File1->setCurrentItem(found.first());
}

// Widgets queued with deleteLater are deleted first, then remaining events run, so a closed window
// is really gone and layouts have settled before the next check.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The captions of a form's labels and buttons that are wider than their boxes.
QStringList cutCaptions(QWidget* form)
{
    QStringList cut;
    // Adds one entry per caption wider, in the widget's own font, than the room it is given; a 120
    // px text in a 100 px box gives an entry ending "120 > 100 px".
    auto check = [&cut](QWidget* w, const QString& text, int room) {
        const int needed = w->fontMetrics().horizontalAdvance(text);
        if (needed > room)
            cut << u"%1 \"%2\" %3 > %4 px"_qs.arg(w->objectName(), text).arg(needed).arg(room);
    };
    QList<QLabel*> labels = form->findChildren<QLabel*>();
    // findChildren does not return the form itself, so a form that is itself a label is added by
    // hand.
    if (auto* self = qobject_cast<QLabel*>(form))
        labels << self;
    for (QLabel* label : labels) {
        // Word-wrapped labels may break onto more lines, so only single-line labels with text are
        // measured against their contents width.
        if (!label->text().isEmpty() && !label->wordWrap())
            check(label, label->text(), label->contentsRect().width());
    }
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        // The room for a push button is the style's contents rectangle, which leaves out frame and
        // margins; the mnemonic's & is removed from the measured text because it is not drawn.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        check(button, button->text().remove(u'&'),
              button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width());
    }
    for (QToolButton* button : form->findChildren<QToolButton*>()) {
        // Only tool buttons with text under the icon are measured, against their width less 4 px.
        if (!button->text().isEmpty() && button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            check(button, button->text(), button->width() - 4);
    }
    return cut;
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    // Each channel in 0..1 is linearised, the three are weighted into relative luminance, and the
    // lighter plus 0.05 over the darker plus 0.05 gives the ratio: black on white is (1 + 0.05) /
    // (0 + 0.05) = 21, two equal colours give 1.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Each slot builds its own MainWindowFixture, so the window, the recorded prompts and the book
// folder start fresh for every row.
class TestChildWindows : public QObject {
    Q_OBJECT
private slots:
    void everyChildWindowOpensAtItsClientSize_data();
    void everyChildWindowOpensAtItsClientSize();
    void aResizedViewKeepsItsSize();
    void pickedPhotoGoesToTheRecordBeingEdited_data();
    void pickedPhotoGoesToTheRecordBeingEdited();
    void pickerClosedWithItsViewGoneLeavesNoPendingPhoto();
    void confirmAndCancelReachTheViewBeingEdited_data();
    void confirmAndCancelReachTheViewBeingEdited();
    void closingWithAnEditPendingAsks_data();
    void closingWithAnEditPendingAsks();
    void closingWithoutAnEditAsksNothing();
    void tabAfterAddGoesIntoTheEditedView();
    void longValuesShowTheirStart();
    void closingWithUnsavedIntroductionAsks_data();
    void closingWithUnsavedIntroductionAsks();
    void browsedRecordsReadWell();
    void headingsAndNoticesReadOnTheDesktopsColours_data();
    void headingsAndNoticesReadOnTheDesktopsColours();
    void formTextsFitWhateverTheDesktopFont_data();
    void formTextsFitWhateverTheDesktopFont();
    void qtTextsAreChinese();
    void chineseFontNamesFindFontsWithGoodLatin_data();
    void chineseFontNamesFindFontsWithGoodLatin();
};

void TestChildWindows::everyChildWindowOpensAtItsClientSize_data()
{
    // Sizes are given in twips and converted by twipsToPixels, so rows state the client area
    // independent of screen resolution; the three picker rows expect the same size whichever view
    // opened the picker.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QSize>("twips");
    QTest::newRow("introduction") << u"mnuschool"_qs << QSize(6705, 5325);
    QTest::newRow("teachers") << u"mnuteacher"_qs << QSize(9750, 5010);
    QTest::newRow("classmates") << u"mnustudent"_qs << QSize(9630, 5010);
    QTest::newRow("campus") << u"mnusign"_qs << QSize(6930, 4905);
    QTest::newRow("picker from teachers") << u"picker teacher"_qs << QSize(6225, 4275);
    QTest::newRow("picker from classmates") << u"picker classmate"_qs << QSize(6225, 4275);
    QTest::newRow("picker from campus") << u"picker campus"_qs << QSize(6225, 4275);
    QTest::newRow("video player") << u"mnutv"_qs << QSize(5160, 3540);
    QTest::newRow("about") << u"mnuabout"_qs << QSize(6015, 4305);
}

void TestChildWindows::everyChildWindowOpensAtItsClientSize()
{
    QFETCH(QString, command);
    QFETCH(QSize, twips);
    MainWindowFixture f;
    // The teacher record names a clip and the clip file is written under vidio, which the video
    // player row opens from the teacher view.
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}, {u"视频留言"_qs, u"clip.avi"_qs}});
    QVERIFY(writeBytes(f.dir.filePath(u"vidio/clip.avi"_qs), "video"));

    // A command "picker <kind>" opens that kind's view, starts an add and then opens the picker;
    // any other command is a QAction found by its objectName.
    const QStringList words = command.split(u' ');
    if (words.first() == u"picker") {
        const RecordKind kind = words.last() == u"teacher"     ? RecordKind::Teacher
                                : words.last() == u"classmate" ? RecordKind::Classmate
                                                               : RecordKind::Campus;
        (kind == RecordKind::Teacher ? f.w().mnuteacher : kind == RecordKind::Classmate ? f.w().mnustudent
                                                                                         : f.w().mnusign)
            ->trigger();
        f.w().mnuadd->trigger();
        QVERIFY(openPicker(f, kind));
    } else {
        // The video player row first opens the teachers' view, whose record carries the clip.
        if (command == u"mnutv")
            f.w().mnuteacher->trigger();
        QAction* action = f.w().findChild<QAction*>(command);
        QVERIFY(action);
        action->trigger();
    }
    // The window just opened must be the active subwindow; both its widget and the subwindow's
    // contents rect equal the client size, so the frame lies outside it.
    QMdiSubWindow* sub = f.w().mdiArea()->activeSubWindow();
    QVERIFY(sub);
    QVERIFY(sub->isVisible());
    const QSize client = twipsToPixels(twips.width(), twips.height());
    QCOMPARE(sub->widget()->size(), client);
    QCOMPARE(sub->contentsRect().size(), client);
    // And it stays so once the window system has laid it out.
    settle();
    QCOMPARE(sub->widget()->size(), client);
}

void TestChildWindows::aResizedViewKeepsItsSize()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    QMdiSubWindow* sub = holderOf(f.w().view(RecordKind::Teacher));
    QVERIFY(sub);
    // The user's resize must survive switching to another view and back, so showing an already
    // open view does not reset it to its client size.
    const QSize larger = sub->size() + QSize(40, 30);
    sub->resize(larger);
    f.w().mnustudent->trigger();
    f.w().mnuteacher->trigger(); // shows the open view again
    QCOMPARE(sub->size(), larger);
}

void TestChildWindows::pickedPhotoGoesToTheRecordBeingEdited_data()
{
    QTest::addColumn<int>("editedKind");
    QTest::addColumn<QString>("table");
    // Each row pairs the edited kind with the table its records are saved in.
    QTest::newRow("classmate") << int(RecordKind::Classmate) << u"class"_qs;
    QTest::newRow("campus") << int(RecordKind::Campus) << u"school"_qs;
}

void TestChildWindows::pickedPhotoGoesToTheRecordBeingEdited()
{
    QFETCH(int, editedKind);
    QFETCH(QString, table);
    const auto kind = RecordKind(editedKind);
    MainWindowFixture f;
    // The teacher already has a blue photo and new.jpg is green, so a photo landing on the wrong
    // record shows up as a changed teacher column.
    const QByteArray teacherPhoto = makeJpeg(40, 30, Qt::blue);
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"老师"_qs}, {u"照片"_qs, teacherPhoto}});
    writeFile(f.dir.path(), u"new.jpg"_qs, makeJpeg(60, 40, Qt::green));

    // The teacher view is opened first, so it is the oldest child window.
    f.w().mnuteacher->trigger();
    (kind == RecordKind::Classmate ? f.w().mnustudent : f.w().mnusign)->trigger();
    f.w().mnuadd->trigger();
    RecordView* edited = f.w().view(kind);
    if (kind == RecordKind::Classmate)
        edited->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"新同学"_qs);
    else
        edited->findChild<QPlainTextEdit*>(u"Text1"_qs)->setPlainText(u"操场"_qs);

    // After Command1 the picker is gone and the edited view is active again, even though the
    // teacher view was opened before it.
    Form5* picker = openPicker(f, kind);
    QVERIFY(picker);
    pick(picker, f.dir.path(), u"new.jpg"_qs);
    picker->Command1->click();
    settle();
    QVERIFY(!f.w().photoPicker());
    QCOMPARE(f.w().mdiArea()->activeSubWindow(), holderOf(edited));
    QCOMPARE(f.w().state().recordKind, kind);

    // Confirming from the menu shows no message, returns to browsing with read-only controls, and
    // stores exactly the picked green JPEG in one row of the edited kind's table.
    f.w().mnuok->trigger();
    QCOMPARE(f.prompt.messages().size(), 0);
    QCOMPARE(f.menuState(), kBrowsing);
    QVERIFY(!edited->editableControls().first()->isEnabled());
    const QVariantList photos = f.column(table, u"照片"_qs);
    QCOMPARE(photos.size(), 1);
    QCOMPARE(photos.first().toByteArray(), makeJpeg(60, 40, Qt::green));
    if (kind == RecordKind::Classmate)
        QCOMPARE(f.column(table, u"姓名"_qs), QVariantList{u"新同学"_qs});
    QCOMPARE(f.column(u"teacher"_qs, u"照片"_qs), QVariantList{teacherPhoto});
}

void TestChildWindows::pickerClosedWithItsViewGoneLeavesNoPendingPhoto()
{
    MainWindowFixture f;
    writeFile(f.dir.path(), u"new.jpg"_qs, makeJpeg(60, 40));
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    Form5* picker = openPicker(f, RecordKind::Classmate);
    f.prompt.answers.enqueue(Prompt::Answer::No); // drop the edit
    QVERIFY(holderOf(f.w().view(RecordKind::Classmate))->close());
    settle();
    QVERIFY(!f.w().view(RecordKind::Classmate));
    pick(picker, f.dir.path(), u"new.jpg"_qs);
    // The spy shows that confirming in a picker whose view has already closed hands on no photo.
    QSignalSpy handed(picker, &Form5::photoChosen);
    picker->Command1->click();
    QCOMPARE(handed.count(), 0);
    settle();
    // The view opened again starts without a photo, and its next edit stores none.
    f.w().mnustudent->trigger();
    QVERIFY(f.w().view(RecordKind::Classmate)->chosenPhoto().isEmpty());
    f.w().mnuadd->trigger();
    f.w().view(RecordKind::Classmate)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"后来的"_qs);
    f.w().mnuok->trigger();
    const QVariantList photos = f.column(u"class"_qs, u"照片"_qs);
    QCOMPARE(photos.size(), 1);
    // A null photo column shows that nothing picked before the view closed reached the later
    // record.
    QVERIFY(photos.first().isNull());
}

void TestChildWindows::confirmAndCancelReachTheViewBeingEdited_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirm") << true;
    QTest::newRow("cancel") << false;
}

void TestChildWindows::confirmAndCancelReachTheViewBeingEdited()
{
    QFETCH(bool, confirm);
    MainWindowFixture f;
    const QByteArray teacherPhoto = makeJpeg(40, 30, Qt::blue);
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"老师"_qs}, {u"照片"_qs, teacherPhoto}});
    writeFile(f.dir.path(), u"new.jpg"_qs, makeJpeg(60, 40, Qt::green));
    f.w().mnuteacher->trigger();
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    RecordView* edited = f.w().view(RecordKind::Classmate);
    edited->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"新同学"_qs);
    Form5* picker = openPicker(f, RecordKind::Classmate);
    pick(picker, f.dir.path(), u"new.jpg"_qs);
    picker->Command1->click();
    settle();
    // The user looks at the teacher, then confirms or cancels from the menu.
    f.w().mnuteacher->trigger();
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);
    (confirm ? f.w().mnuok : f.w().mnuundo)->trigger();

    // Although the teacher view is current, confirm and cancel act on the classmate view in edit
    // and bring its kind back as current; the teacher's name and photo stay as inserted.
    QCOMPARE(f.w().state().recordKind, RecordKind::Classmate);
    QCOMPARE(f.menuState(), kBrowsing);
    QVERIFY(!edited->editableControls().first()->isEnabled());
    // On cancel the class table stays empty, so the edit was dropped, not saved.
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), confirm ? QVariantList{u"新同学"_qs} : QVariantList{});
    if (confirm)
        QCOMPARE(f.column(u"class"_qs, u"照片"_qs).first().toByteArray(), makeJpeg(60, 40, Qt::green));
    QCOMPARE(f.column(u"teacher"_qs, u"照片"_qs), QVariantList{teacherPhoto});
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), QVariantList{u"老师"_qs});
    // Neither view keeps a chosen photo once the edit has ended either way.
    QVERIFY(edited->chosenPhoto().isEmpty());
    QVERIFY(f.w().view(RecordKind::Teacher)->chosenPhoto().isEmpty());
}

void TestChildWindows::closingWithAnEditPendingAsks_data()
{
    QTest::addColumn<bool>("wholeProgram"); // else only the view
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("birthday"); // a bad one makes the save refused
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    // Each answer is tried for closing the whole program and for closing only the view; a birthday
    // such as 1990-13-45 makes a Yes answer's save refused, so nothing closes and nothing is
    // stored.
    for (bool program : {true, false}) {
        const char* what = program ? "program" : "view";
        QTest::addRow("%s, yes", what) << program << int(Prompt::Answer::Yes) << u"1990-5-6"_qs << true << true;
        QTest::addRow("%s, yes but refused", what)
            << program << int(Prompt::Answer::Yes) << u"1990-13-45"_qs << false << false;
        QTest::addRow("%s, no", what) << program << int(Prompt::Answer::No) << u"1990-5-6"_qs << true << false;
        QTest::addRow("%s, cancel", what) << program << int(Prompt::Answer::Cancel) << u"1990-5-6"_qs << false << false;
    }
}

void TestChildWindows::closingWithAnEditPendingAsks()
{
    QFETCH(bool, wholeProgram);
    QFETCH(int, answer);
    QFETCH(QString, birthday);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"老师"_qs}});
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    RecordView* v = f.w().view(RecordKind::Classmate);
    v->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"王小明"_qs);
    v->findChild<QLineEdit*>(u"Text3"_qs)->setText(birthday);
    // Another view was opened afterwards and is the current one.
    f.w().mnuteacher->trigger();

    // One queued answer for the one question expected; the close result, the question's text and
    // the stored rows are checked before events are processed.
    f.prompt.answers.enqueue(Prompt::Answer(answer));
    const bool closed = wholeProgram ? f.w().close() : holderOf(v)->close();
    QCOMPARE(closed, closes);
    QCOMPARE(f.prompt.questions().size(), 1);
    QCOMPARE(f.prompt.questions().first().text, u"是否保存对当前记录的修改？"_qs);
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), saved ? QVariantList{u"王小明"_qs} : QVariantList{});
    settle();
    // The view being edited is not the current one, yet its pending edit is what the close asks
    // about and what stays open.
    if (!closes) {
        // Still there with everything typed, and still being edited.
        QVERIFY(f.w().isVisible());
        QCOMPARE(f.w().view(RecordKind::Classmate), v);
        QCOMPARE(v->findChild<QLineEdit*>(u"Text1"_qs)->text(), u"王小明"_qs);
        QCOMPARE(f.menuState(), kEditing);
        // Only the refused Yes adds a message; Cancel adds none.
        QCOMPARE(f.prompt.messages().size(), answer == int(Prompt::Answer::Yes) ? 1 : 0);
    } else if (!wholeProgram) {
        QVERIFY(!f.w().view(RecordKind::Classmate));
    }
}

void TestChildWindows::closingWithoutAnEditAsksNothing()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().mnustudent->trigger();
    QVERIFY(holderOf(f.w().view(RecordKind::Teacher))->close());
    QVERIFY(f.w().close());
    // No prompt of any kind is recorded for either close while only browsing.
    QCOMPARE(f.prompt.shown.size(), 0);
}

void TestChildWindows::tabAfterAddGoesIntoTheEditedView()
{
    MainWindowFixture f;
    // The window must be active for focus and key clicks to reach its widgets.
    f.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
    f.w().mnustudent->trigger();
    RecordView* classmates = f.w().view(RecordKind::Classmate);
    // Opening a view puts focus inside it.
    QVERIFY(classmates->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == classmates);
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    RecordView* teachers = f.w().view(RecordKind::Teacher);
    // One Tab from wherever focus sits after the add must reach the teacher view being edited, on
    // its Text1 box, which the typed Li then fills.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(f.w().mdiArea()->activeSubWindow(), holderOf(teachers));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(teachers->isAncestorOf(focused), qPrintable(focused ? focused->objectName() : u"nothing"_qs));
    QTest::keyClicks(focused, u"Li"_qs);
    auto* name = teachers->findChild<QLineEdit*>(u"Text1"_qs);
    QCOMPARE(focused, name);
    QCOMPARE(name->text(), u"Li"_qs);
}

void TestChildWindows::longValuesShowTheirStart()
{
    MainWindowFixture f;
    const QString mail = u"zhang.xiaoming.class.2026@example.com"_qs;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"张老师"_qs}, {u"E-Mail"_qs, mail}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"李老师"_qs}, {u"E-Mail"_qs, u"li@example.com"_qs}});
    f.w().mnuteacher->trigger();
    auto* box = f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text7"_qs);
    QCOMPARE(box->text(), mail);
    QVERIFY(box->fontMetrics().horizontalAdvance(mail) > box->width()); // longer than its box
    // A cursor at 0 means the box shows the start of the long value, both when first shown and
    // after moving to the next record and back to the first.
    QCOMPARE(box->cursorPosition(), 0);
    f.w().mnunext->trigger();
    f.w().mnufirst->trigger();
    QCOMPARE(box->text(), mail);
    QCOMPARE(box->cursorPosition(), 0);
    // What the user types stays where it is typed.
    f.w().mnurepair->trigger();
    box->setFocus();
    box->end(false);
    QTest::keyClicks(box, u".cn"_qs);
    QCOMPARE(box->text(), mail + u".cn"_qs);
    // Typing three characters at the end leaves the cursor after them, at mail.size() + 3, so the
    // box did not jump back to its start while typing.
    QCOMPARE(box->cursorPosition(), mail.size() + 3);
}

void TestChildWindows::closingWithUnsavedIntroductionAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveFails"); // a folder stands where the introduction is written
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("yes") << int(Prompt::Answer::Yes) << false << true << true;
    QTest::newRow("yes but the save fails") << int(Prompt::Answer::Yes) << true << false << false;
    QTest::newRow("no") << int(Prompt::Answer::No) << false << true << false;
    QTest::newRow("cancel") << int(Prompt::Answer::Cancel) << false << false << false;
}

void TestChildWindows::closingWithUnsavedIntroductionAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    MainWindowFixture f;
    const QString introduction = f.dir.filePath(u"sys.txt"_qs);
    // The introduction is written to sys.txt in the book folder; a folder of that name makes the
    // write fail.
    if (saveFails)
        QVERIFY(QDir(f.dir.path()).mkdir(u"sys.txt"_qs));
    f.w().mnuschool->trigger();
    auto* text = f.w().schoolEditor()->findChild<QTextEdit*>(u"RichTextBox1"_qs);
    text->setFocus();
    QTest::keyClicks(text, u"Our school"_qs);
    f.w().mnuteacher->trigger(); // the editor need not be the current window

    f.prompt.answers.enqueue(Prompt::Answer(answer));
    QCOMPARE(f.w().close(), closes);
    QCOMPARE(f.prompt.questions().size(), 1);
    QCOMPARE(f.prompt.questions().first().text, u"学校简介还没有保存，是否保存？"_qs);
    QCOMPARE(f.prompt.questions().first().title, u"提示"_qs);
    // The file exists only when saved, and then holds rich text, seen by its \rtf control word.
    QCOMPARE(QFileInfo(introduction).isFile(), saved);
    if (saved)
        QVERIFY(readBytes(introduction).contains("\\rtf"));
    settle();
    if (!closes) {
        QVERIFY(f.w().isVisible());
        QVERIFY(f.w().schoolEditor());
        QCOMPARE(text->toPlainText(), u"Our school"_qs);
        // A failed save reports one message and keeps the editor with the typed text; Cancel
        // reports none.
        QCOMPARE(f.prompt.messages().size(), saveFails ? 1 : 0);
    }

    // Nothing typed, or the text saved: closing asks nothing.
    MainWindowFixture quiet;
    quiet.w().mnuschool->trigger();
    QVERIFY(quiet.w().close());
    QCOMPARE(quiet.prompt.shown.size(), 0);
}

void TestChildWindows::browsedRecordsReadWell()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().mnustudent->trigger();
    f.w().mnusign->trigger();
    for (RecordKind kind : {RecordKind::Teacher, RecordKind::Classmate, RecordKind::Campus}) {
        // While browsing every editable control except push buttons is disabled, and its disabled
        // text on its disabled base must reach at least 7:1, where black on white would be 21:1.
        for (QWidget* control : f.w().view(kind)->editableControls()) {
            if (qobject_cast<QPushButton*>(control))
                continue;
            QVERIFY(!control->isEnabled());
            const QPalette& p = control->palette();
            const double ratio = contrast(p.color(QPalette::Disabled, QPalette::Text),
                                          p.color(QPalette::Disabled, QPalette::Base));
            QVERIFY2(ratio >= 7.0, qPrintable(u"%1: contrast %2"_qs.arg(control->objectName()).arg(ratio)));
        }
    }
}

void TestChildWindows::headingsAndNoticesReadOnTheDesktopsColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("atStart");
    // The dark palette is either set before the windows are built or applied once they stand, so
    // already-built labels must follow a later palette change.
    QTest::newRow("light") << false << true;
    QTest::newRow("dark at start") << true << true;
    QTest::newRow("dark theme chosen later") << true << false;
}

void TestChildWindows::headingsAndNoticesReadOnTheDesktopsColours()
{
    QFETCH(bool, dark);
    QFETCH(bool, atStart);
    const QPalette before = QApplication::palette();
    // Restores the application palette on every exit, including a failed check, so later tests see
    // the original colours.
    auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette desktop = before;
    if (dark) {
        // A dark desktop: dark grey window, base and buttons under light grey text.
        for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
                                    std::pair{QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6)},
                                    std::pair{QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                    std::pair{QPalette::Text, QColor(0xe6, 0xe6, 0xe6)},
                                    std::pair{QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                    std::pair{QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6)}})
            desktop.setColor(role, colour);
    }
    if (atStart)
        QApplication::setPalette(desktop);
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().mnusign->trigger();
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    Form5* picker = openPicker(f, RecordKind::Classmate);
    QVERIFY(picker);
    if (!atStart)
        QApplication::setPalette(desktop);
    settle();

    auto checkText = [](QLabel* label, double minimum) {
        const QColor text = label->palette().color(QPalette::WindowText);
        const QColor behind = label->palette().color(QPalette::Window);
        QVERIFY2(contrast(text, behind) >= minimum,
                 qPrintable(u"%1: %2 on %3, %4"_qs.arg(label->objectName(), text.name(), behind.name())
                                .arg(contrast(text, behind))));
    };
    for (RecordKind kind : {RecordKind::Teacher, RecordKind::Classmate, RecordKind::Campus}) {
        QList<QLabel*> headings;
        // Each record view's heading is the one label whose text ends in 编辑; exactly one must be
        // found.
        for (QLabel* label : f.w().view(kind)->findChildren<QLabel*>()) {
            if (label->text().endsWith(u"编辑"_qs))
                headings << label;
        }
        QCOMPARE(headings.size(), 1);
        // Headings need 3:1; in the light palette the heading keeps exactly RGB 128, 64, 0, in the
        // dark one only its hue is compared, so its lightness may differ.
        checkText(headings.first(), 3.0);
        // The brown of the form where it reads.
        if (!dark)
            QCOMPARE(headings.first()->palette().color(QPalette::WindowText), QColor(128, 64, 0));
        else
            QCOMPARE(headings.first()->palette().color(QPalette::WindowText).toHsl().hslHue(),
                     QColor(128, 64, 0).toHsl().hslHue());
    }
    // The picker's label named notice must reach 4.5:1 against its own window colour.
    auto* notice = picker->findChild<QLabel*>(u"notice"_qs);
    QVERIFY(notice);
    checkText(notice, 4.5);
}

void TestChildWindows::formTextsFitWhateverTheDesktopFont_data()
{
    QTest::addColumn<QFont>("desktop");
    QTest::addColumn<bool>("atStart");
    // A desktop's font arrives at start (the platform theme's font) or once the windows stand (a settings tool
    // applying its font from the event loop).
    QTest::newRow("sans 9 at start") << QFont(u"DejaVu Sans"_qs, 9) << true;
    QTest::newRow("sans 9 later") << QFont(u"DejaVu Sans"_qs, 9) << false;
    QTest::newRow("large CJK later") << QFont(u"Noto Sans CJK SC"_qs, 16) << false;
    QTest::newRow("large serif at start") << QFont(u"DejaVu Serif"_qs, 14) << true;
}

void TestChildWindows::formTextsFitWhateverTheDesktopFont()
{
    QFETCH(QFont, desktop);
    QFETCH(bool, atStart);
    const QFont before = QApplication::font();
    // Restores the application font on every exit, including a failed check, so later tests see
    // the original font.
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    if (atStart)
        QApplication::setFont(desktop);
    MainWindowFixture f;
    // The menu commands open every form whose captions are measured below, with the classmate view
    // in edit so its picker can open.
    f.w().mnutool->trigger();
    f.w().mnuqu->trigger();
    f.w().mnuschool->trigger();
    f.w().mnuteacher->trigger();
    f.w().mnusign->trigger();
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    QVERIFY(openPicker(f, RecordKind::Classmate));
    if (!atStart)
        QApplication::setFont(desktop);
    settle();

    // Each form must exist, so a window that failed to open fails here instead of being skipped
    // silently.
    QList<QWidget*> forms{f.w().view(RecordKind::Teacher), f.w().view(RecordKind::Classmate),
                          f.w().view(RecordKind::Campus), f.w().schoolEditor(), f.w().photoPicker(),
                          f.w().Toolbar1, f.w().findChild<QWidget*>(u"queryStrip"_qs)};
    QStringList cut;
    for (QWidget* form : forms) {
        QVERIFY(form);
        cut << cutCaptions(form);
    }
    // Panels 0, 3 and 4 of the main window are measured like the forms.
    for (int fixedPanel : {0, 3, 4})
        cut << cutCaptions(f.w().panels[fixedPanel]);
    // Every cut caption is joined into the failure text, so one run lists each overflow with its
    // needed and available widths.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_qs)));
    // The desktop's font still reaches what is not laid out at fixed places.
    QCOMPARE(f.w().menuBar()->font().family(), desktop.family());
}

void TestChildWindows::qtTextsAreChinese()
{
    // Translations are installed first; then a box with Yes, No and Ok shows translated button
    // texts, checked by their first characters, and a line edit's standard context menu has a 复制
    // entry.
    QVERIFY(installQtTranslations(*QCoreApplication::instance()));
    QMessageBox box(QMessageBox::Question, u"提示"_qs, u"?"_qs, QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(u"是"_qs));
    QVERIFY(box.button(QMessageBox::No)->text().startsWith(u"否"_qs));
    QVERIFY(box.button(QMessageBox::Ok)->text().startsWith(u"确定"_qs));
    // The context menu of every text field.
    QLineEdit edit;
    // The menu returned by createStandardContextMenu belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    QVERIFY2(texts.join(u' ').contains(u"复制"_qs), qPrintable(texts.join(u' ')));
}

void TestChildWindows::chineseFontNamesFindFontsWithGoodLatin_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("drawn");
    // Each row asks for a font by a Chinese family name and expects the substituted family that is
    // actually drawn.
    QTest::newRow("song") << u"宋体"_qs << u"Noto Serif CJK SC"_qs;
    QTest::newRow("status bar kai") << u"楷体_GB2312"_qs << u"Noto Serif CJK SC"_qs;
    QTest::newRow("hei") << u"黑体"_qs << u"Noto Sans CJK SC"_qs;
}

void TestChildWindows::chineseFontNamesFindFontsWithGoodLatin()
{
    QFETCH(QString, asked);
    QFETCH(QString, drawn);
    // Substitutions are installed before the font is resolved; QFontInfo reports the family
    // matched, not the one asked for.
    installFontSubstitutions();
    QCOMPARE(QFontInfo(QFont(asked, 9)).family(), drawn);
}

QTEST_MAIN(TestChildWindows)
#include "tst_childwindows.moc"
