/*
 * Tests the edit cycle of the main window's record views by triggering its actions through a
 * MainWindowFixture, then checking the menu state, the enabled pattern of each view's editable
 * controls, the prompts recorded by the fake prompt, and the rows stored in the database. The
 * helpers in the anonymous namespace read a view's control state as a string of '1' and '0', find
 * a view's Text1 line edit, activate a view's MDI subwindow, type into boxes, and record the order
 * of enabled-state changes. Two of the helpers open a third database connection, either to probe
 * the write lock or to change the schema beneath the window. Each test builds its own fixture,
 * inserts any rows it needs, and opens a view before it uses the edit commands; the _data slots
 * supply the rows for the data-driven tests.
 */
#include "core/common/Settings.h"
#include "Jpeg.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"

#include "gui/commands/EditState.h"
#include "gui/text/EditMessages.h"
#include "gui/views/ImageBox.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

#include <sqlite3.h>

// Registers RecordKind as a metatype so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(mb::RecordKind)

using namespace mb;

namespace {
// Builds one character per editable control, in the order editableControls returns them, so a
// 15-control view that is fully enabled reads "111111111111111". A whole pattern can then be
// compared in one QCOMPARE; a view with no controls gives an empty string.
QString controlsState(RecordView* v)
{
    QString s;
    for (QWidget* w : v->editableControls())
        s += w->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Returns null when the view has no QLineEdit named Text1, and
// addTypeConfirmStoresTheRecordAndPhoto accepts that for the campus row.
QLineEdit* nameBox(MainWindowFixture& f, RecordKind kind)
{
    return f.w().view(kind)->findChild<QLineEdit*>(u"Text1"_qs);
}

// Activates the MDI subwindow whose widget is the view for kind, and does nothing when no
// subwindow holds it.
void activate(MainWindowFixture& f, RecordKind kind)
{
    for (QMdiSubWindow* s : f.w().mdiArea()->subWindowList())
        if (s->widget() == f.w().view(kind))
            f.w().mdiArea()->setActiveSubWindow(s);
}

// Runs statements on a connection of its own; with waitMs 0 it fails at once when another holds the write lock.
bool execOnThirdConnection(MainWindowFixture& f, const QStringList& statements, int waitMs = 2000)
{
    // Opens gm.mdb in the fixture folder with the default password, separately from the connection
    // the window holds.
    Result<Database> db = Database::open(f.dir.filePath(u"gm.mdb"_qs), defaultDatabasePassword());
    if (!db)
        return false;
    // With the default of 2000 ms, a busy database makes this connection retry for up to that
    // long; with 0, the first busy result makes exec fail.
    sqlite3_busy_timeout(db->handle(), waitMs);
    // Stops at the first statement that fails, so the statements after it never run.
    for (const QString& sql : statements) {
        if (!db->exec(sql))
            return false;
    }
    return true;
}

bool bookIsUnlocked(MainWindowFixture& f)
{
    // BEGIN IMMEDIATE takes the write reservation, and with no wait it succeeds only if no other
    // connection holds a write lock. The ROLLBACK then releases the reservation, so the probe
    // changes no data.
    return execOnThirdConnection(f, {u"BEGIN IMMEDIATE"_qs, u"ROLLBACK"_qs}, 0);
}

// Types into a view's text box or memo box.
void type(RecordView* v, const QString& box, const QString& text)
{
    // Looks for a QLineEdit first and then a QPlainTextEdit with that object name. When neither
    // exists, QFAIL marks the test failed with the box name and returns from this helper only.
    if (auto* line = v->findChild<QLineEdit*>(box))
        line->setText(text);
    else if (auto* memo = v->findChild<QPlainTextEdit*>(box))
        memo->setPlainText(text);
    else
        QFAIL(qPrintable(box));
}

// Notes, in order, when the view's editable controls and when the confirm command change their enabled state.
class SwitchOrder : public QObject {
public:
    // Installs itself as an event filter on every editable control and listens to the confirm
    // action. Because the lambda uses this as its context, the connection ends when the object is
    // destroyed.
    SwitchOrder(RecordView* v, QAction* confirm)
    {
        for (QWidget* w : v->editableControls())
            w->installEventFilter(this);
        connect(confirm, &QAction::enabledChanged, this, [this] { note(u"commands"_qs); });
    }
    // Holds object names of controls, and "commands" for the confirm action, in the order they
    // changed, with consecutive repeats collapsed.
    QStringList seen;

protected:
    // Returns false so every event still reaches the control, and notes only EnabledChange events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            note(watched->objectName());
        return false;
    }

private:
    // Skips a name equal to the last one noted, so the sequence commands, commands, Text1 is
    // stored as commands, Text1.
    void note(const QString& what)
    {
        if (seen.isEmpty() || seen.last() != what)
            seen << what;
    }
};

} // namespace

// QTest runs each private slot as a test, and feeds each _data slot's rows into the slot of the
// same name without the suffix.
class TestEditCycle : public QObject {
    Q_OBJECT
private slots:
    void stateAfterEachCommand_data();
    void stateAfterEachCommand();
    void commandsDoNothingWithoutAView();
    void addTypeConfirmStoresTheRecordAndPhoto_data();
    void addTypeConfirmStoresTheRecordAndPhoto();
    void modifyKeepsTheStoredPhoto_data();
    void modifyKeepsTheStoredPhoto();
    void photoFailureSaysTheOldPhotoStays();
    void refusedSaveKeepsTheEditOpen_data();
    void refusedSaveKeepsTheEditOpen();
    void bookRefusalLeavesTheOtherViewsFree_data();
    void bookRefusalLeavesTheOtherViewsFree();
    void cancelDropsTheEditAndThePendingPhoto();
    void commandsAndFieldsSwitchInTheirOrder_data();
    void commandsAndFieldsSwitchInTheirOrder();
    void cancelRereadsTheSearchedRows();
    void deleteAsksAndMovesBack_data();
    void deleteAsksAndMovesBack();
    void confirmReachesTheViewBeingEdited();
    void confirmPastTheEndSavesTheLastRow();
    void newUserRoundTripSurvivesARestart();
};

void TestEditCycle::stateAfterEachCommand_data()
{
    // The command column holds action object names separated by commas, which are triggered in
    // order.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("menus");
    QTest::addColumn<QString>("controls"); // Text1..Text13, Combo1, Command1 of the teacher view
    // The 15 characters match the 15 teacher controls listed in the column comment.
    const QString on = QString(15, u'1');
    const QString off = QString(15, u'0');
    QTest::newRow("add") << u"mnuadd"_qs << kEditing << on;
    QTest::newRow("modify") << u"mnurepair"_qs << kEditing << on;
    QTest::newRow("add then confirm") << u"mnuadd,mnuok"_qs << kBrowsing << off;
    QTest::newRow("modify then cancel") << u"mnurepair,mnuundo"_qs << kBrowsing << off;
    // Navigating while an add is open leaves the edit open.
    QTest::newRow("add, navigate") << u"mnuadd,mnufirst,mnulast"_qs << kEditing << on;
    // No answer is queued for the delete question, and the test expects the view to stay browsing
    // with its controls disabled.
    QTest::newRow("delete answered no") << u"mnudel"_qs << kBrowsing << off;
}

void TestEditCycle::stateAfterEachCommand()
{
    QFETCH(QString, command);
    QFETCH(QString, menus);
    QFETCH(QString, controls);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    f.w().mnuteacher->trigger();
    // Opening the view alone leaves all 15 controls disabled.
    QCOMPARE(controlsState(f.w().view(RecordKind::Teacher)), QString(15, u'0'));
    for (const QString& c : command.split(u','))
        f.w().findChild<QAction*>(c)->trigger();
    QCOMPARE(f.menuState(), menus);
    QCOMPARE(controlsState(f.w().view(RecordKind::Teacher)), controls);
    // The edit state must agree with the menus: it reports editing exactly when the menus show
    // kEditing.
    QCOMPARE(f.w().editState().isEditing(RecordKind::Teacher), menus == kEditing);
}

// No view is opened here, so mnuadd, mnurepair and mnudel must leave the menus unchanged, show no
// prompt and delete nothing. The single inserted row remains.
void TestEditCycle::commandsDoNothingWithoutAView()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    const QString start = f.menuState();
    for (QAction* a : {f.w().mnuadd, f.w().mnurepair, f.w().mnudel})
        a->trigger();
    QCOMPARE(f.menuState(), start);
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs).size(), 1);
}

using Typed = QList<std::pair<QString, QString>>; // (box, text) or (column, value)

void TestEditCycle::addTypeConfirmStoresTheRecordAndPhoto_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<QString>("table");
    // The controls column counts editable controls: 15 for the teacher view, 16 for the classmate
    // view and 2 for the campus view.
    QTest::addColumn<int>("controls");
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<Typed>("stored");
    // Empty tables: MoveLast fails, the add goes on.
    QTest::newRow("teacher") << u"mnuteacher"_qs << RecordKind::Teacher << u"teacher"_qs << 15
                             << Typed{{u"Text1"_qs, u"张老师"_qs}, {u"Text3"_qs, u"1960-5-4"_qs},
                                      {u"Text12"_qs, u"毕业快乐\n前程似锦"_qs}}
                             << Typed{{u"姓名"_qs, u"张老师"_qs}, {u"生日"_qs, u"1960-05-04"_qs},
                                      {u"恩师留言"_qs, u"毕业快乐\n前程似锦"_qs}};
    QTest::newRow("classmate") << u"mnustudent"_qs << RecordKind::Classmate << u"class"_qs << 16
                               << Typed{{u"Text1"_qs, u"小红"_qs}, {u"Text2"_qs, u"2001"_qs},
                                        {u"Text12"_qs, u"友谊长存"_qs}}
                               << Typed{{u"姓名"_qs, u"小红"_qs}, {u"学号"_qs, u"2001"_qs}, {u"同学赠言"_qs, u"友谊长存"_qs}};
    // The campus view edits its text and add-photo button only.
    QTest::newRow("campus") << u"mnusign"_qs << RecordKind::Campus << u"school"_qs << 2
                            << Typed{{u"Text1"_qs, u"图书馆的清晨"_qs}} << Typed{{u"文字简介"_qs, u"图书馆的清晨"_qs}};
}

// Starts from an empty table, adds a record, types into its boxes, chooses a photo and confirms.
// It then checks the stored row, the stored photo bytes and the view state, and finally confirms a
// second edit with no photo chosen.
void TestEditCycle::addTypeConfirmStoresTheRecordAndPhoto()
{
    QFETCH(QString, open);
    QFETCH(RecordKind, kind);
    QFETCH(QString, table);
    QFETCH(int, controls);
    QFETCH(Typed, typed);
    QFETCH(Typed, stored);
    MainWindowFixture f;
    f.w().findChild<QAction*>(open)->trigger();
    RecordView* v = f.w().view(kind);
    // Controls start fully disabled and are all enabled once mnuadd runs.
    QCOMPARE(controlsState(v), QString(controls, u'0'));
    f.w().mnuadd->trigger();
    QCOMPARE(f.menuState(), kEditing);
    QCOMPARE(controlsState(v), QString(controls, u'1'));
    // A new add starts with an empty name box, or with no Text1 line edit at all in the campus
    // view.
    QVERIFY(nameBox(f, kind) == nullptr || nameBox(f, kind)->text().isEmpty());
    for (const auto& [box, text] : typed)
        type(v, box, text);
    // A 300 by 200 JPEG is written to the test folder and chosen, and the stored bytes are later
    // compared with it exactly.
    const QByteArray photo = makeJpeg(300, 200);
    v->choosePhoto(writeFile(f.dir.path(), u"photo.jpg"_qs, photo));
    f.w().mnuok->trigger();

    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.menuState(), kBrowsing);
    QCOMPARE(controlsState(v), QString(controls, u'0'));
    // A successful save clears the chosen photo, so it cannot be stored a second time.
    QVERIFY(v->chosenPhoto().isEmpty());
    for (const auto& [column, value] : stored)
        QCOMPARE(f.column(table, column), QVariantList{value});
    QCOMPARE(f.column(table, u"照片"_qs).first().toByteArray(), photo);
    QCOMPARE(v->photoMeasurements().height, 2000.0f);
    QVERIFY(v->Image1->hasPicture());                     // shown from the book after the save
    // A null override cursor means no override cursor is left on the stack after the save.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr); // the wait cursor is gone

    // A second edit confirmed without choosing a photo keeps the stored one.
    f.w().mnurepair->trigger();
    f.w().mnuok->trigger();
    QCOMPARE(f.column(table, u"照片"_qs).first().toByteArray(), photo);
}

void TestEditCycle::modifyKeepsTheStoredPhoto_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("chosen"); // a file name in the test folder, or nothing chosen
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("cancelled"); // 取消 instead of 确定
    QTest::newRow("no photo chosen") << u"class"_qs << QString() << false << false;
    QTest::newRow("empty photo file") << u"teacher"_qs << u"empty.jpg"_qs << true << false;
    QTest::newRow("cancelled") << u"teacher"_qs << QString() << false << true;
    QTest::newRow("cancelled with a photo chosen") << u"class"_qs << u"other.jpg"_qs << false << true;
}

// Edits a stored record whose photo is 200 by 300, with no new photo, an empty photo file, or a
// chosen photo, and ends with either a confirm or a cancel. In every row the stored photo bytes
// and the displayed picture must stay those of the original photo.
void TestEditCycle::modifyKeepsTheStoredPhoto()
{
    QFETCH(QString, table);
    QFETCH(QString, chosen);
    QFETCH(bool, reported);
    QFETCH(bool, cancelled);
    MainWindowFixture f;
    // Only the teacher and class tables are used, so every table other than teacher maps to
    // Classmate.
    const RecordKind kind = table == u"teacher" ? RecordKind::Teacher : RecordKind::Classmate;
    const QByteArray photo = makeJpeg(200, 300);
    f.insert(table, {{u"姓名"_qs, u"小明"_qs}, {u"照片"_qs, photo}});
    (kind == RecordKind::Teacher ? f.w().mnuteacher : f.w().mnustudent)->trigger();
    RecordView* v = f.w().view(kind);
    QVERIFY(v->Image1->hasPicture());
    const QRect shown = v->Image1->geometry();
    f.w().mnurepair->trigger();
    nameBox(f, kind)->setText(u"小明明"_qs);
    // empty.jpg is written with no bytes and other.jpg as a 300 by 300 JPEG; an empty chosen value
    // writes no file.
    const QString path = chosen.isEmpty() ? QString()
                         : writeFile(f.dir.path(), chosen, chosen == u"empty.jpg" ? QByteArray() : makeJpeg(300, 300));
    if (!path.isEmpty())
        v->choosePhoto(path);
    (cancelled ? f.w().mnuundo : f.w().mnuok)->trigger();
    // A cancel keeps the old name, while a confirm stores the new one even when the empty photo
    // file is reported.
    QCOMPARE(f.column(table, u"姓名"_qs), QVariantList{cancelled ? u"小明"_qs : u"小明明"_qs});
    QCOMPARE(f.column(table, u"照片"_qs).first().toByteArray(), photo);
    QCOMPARE(f.menuState(), kBrowsing);
    // The stored photo stays in view, in its own proportions.
    QVERIFY(v->Image1->hasPicture());
    QCOMPARE(v->Image1->geometry(), shown);
    // A natural size of 200 by 300 shows that the original photo is still the one displayed, not
    // the 300 by 300 one that was chosen.
    QCOMPARE(v->Image1->naturalSize(), QSize(200, 300));
    // Only the empty-file row expects a message; every other row must show nothing.
    if (!reported) {
        QVERIFY(f.prompt.shown.isEmpty());
        return;
    }
    QCOMPARE(f.prompt.messages().size(), 1);
    // The message is the file path followed by fixed text, with no title and no icon.
    QCOMPARE(f.prompt.messages()[0].text, path + u" 无 内 容 或 不 存 在 !"_qs);
    QCOMPARE(f.prompt.messages()[0].title, QString());
    QCOMPARE(f.prompt.messages()[0].icon, Prompt::Icon::None);
}

void TestEditCycle::photoFailureSaysTheOldPhotoStays()
{
    // The text for a CannotReadFile status must contain the phrase checked below and end with a
    // new line that names the path and the reason.
    const QString text = text::photoNotSaved(
        Status::error(Status::Code::CannotReadFile, {.path = u"a.jpg"_qs, .reason = u"Permission denied"_qs}));
    QVERIFY2(text.contains(u"原来的照片"_qs), qPrintable(text));
    QVERIFY2(text.endsWith(u"\n无法读取文件 a.jpg：Permission denied"_qs), qPrintable(text));
}

void TestEditCycle::refusedSaveKeepsTheEditOpen_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("column");
    // The bad name has 12 characters and is refused, while the good name has 10 and is stored.
    QTest::newRow("name too long") << u"Text1"_qs << u"一二三四五六七八九十十一"_qs << u"一二三四五六七八九十"_qs
                                   << u"姓名"_qs;
    QTest::newRow("birthday not a date") << u"Text3"_qs << u"去年"_qs << u"1999-9-9"_qs << u"生日"_qs;
}

void TestEditCycle::refusedSaveKeepsTheEditOpen()
{
    QFETCH(QString, box);
    QFETCH(QString, bad);
    QFETCH(QString, good);
    QFETCH(QString, column);
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    RecordView* v = f.w().view(RecordKind::Teacher);
    // Text2 is filled so the test can show that fields outside the refused one also survive the
    // refusal.
    v->findChild<QLineEdit*>(u"Text2"_qs)->setText(u"语文"_qs);
    v->findChild<QLineEdit*>(box)->setText(bad);
    const QString photoPath = writeFile(f.dir.path(), u"p.jpg"_qs, makeJpeg(30, 30));
    v->choosePhoto(photoPath);
    f.w().mnuok->trigger();

    // A refused save shows one message naming the column, keeps editing, keeps all 15 controls
    // enabled, keeps the typed text and chosen photo, and stores no row.
    QCOMPARE(f.prompt.messages().size(), 1);
    QVERIFY2(f.prompt.messages()[0].text.contains(column), qPrintable(f.prompt.messages()[0].text));
    QCOMPARE(f.menuState(), kEditing);
    QCOMPARE(controlsState(v), QString(15, u'1'));
    QCOMPARE(v->findChild<QLineEdit*>(box)->text(), bad);
    QCOMPARE(v->findChild<QLineEdit*>(u"Text2"_qs)->text(), u"语文"_qs);
    QCOMPARE(v->chosenPhoto(), photoPath);
    QVERIFY(f.column(u"teacher"_qs, u"姓名"_qs).isEmpty());

    v->findChild<QLineEdit*>(box)->setText(good);
    f.w().mnuok->trigger();
    // The count stays at 1, so the accepted confirm adds no new message.
    QCOMPARE(f.prompt.messages().size(), 1);
    QCOMPARE(f.menuState(), kBrowsing);
    QCOMPARE(f.column(u"teacher"_qs, u"执教课程"_qs), QVariantList{u"语文"_qs});
    // The photo chosen before the refusal is the one that ends up stored.
    QCOMPARE(f.column(u"teacher"_qs, u"照片"_qs).first().toByteArray(), makeJpeg(30, 30));
}

void TestEditCycle::bookRefusalLeavesTheOtherViewsFree_data()
{
    QTest::addColumn<bool>("confirmAfterwards"); // or cancel
    QTest::newRow("confirmed once the book takes it") << true;
    QTest::newRow("cancelled") << false;
}

// A save the book itself refuses (past the checks of the record set) gives the lock up: the other view saves at
// once, and the refused edit can still be confirmed or cancelled with nothing lost.
void TestEditCycle::bookRefusalLeavesTheOtherViewsFree()
{
    QFETCH(bool, confirmAfterwards);
    MainWindowFixture f;
    // Both views are opened, with the teacher view last, so mnuadd acts on the teacher view while
    // the classmate record set stays available.
    f.insert(u"class"_qs, {{u"姓名"_qs, u"小明"_qs}});
    f.w().mnustudent->trigger();
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    nameBox(f, RecordKind::Teacher)->setText(u"张老师"_qs);
    const QByteArray photo = makeJpeg(40, 30);
    f.w().view(RecordKind::Teacher)->choosePhoto(writeFile(f.dir.path(), u"t.jpg"_qs, photo));
    // The trigger is created on a separate connection, so the refusal comes from the database at
    // insert time and not from the record set's own checks.
    QVERIFY(execOnThirdConnection(
        f, {u"CREATE TRIGGER refuse BEFORE INSERT ON teacher BEGIN SELECT RAISE(ABORT, 'no room'); END"_qs}));
    f.w().mnuok->trigger();
    QCOMPARE(f.prompt.messages().size(), 1);
    QVERIFY2(f.prompt.messages()[0].text.contains(u"no room"_qs), qPrintable(f.prompt.messages()[0].text));
    QCOMPARE(f.menuState(), kEditing);

    // After the refusal no write lock remains, and the classmate record set can save directly.
    QVERIFY(bookIsUnlocked(f));
    Recordset* classmates = f.rs(RecordKind::Classmate);
    QVERIFY(classmates->field(u"姓名"_qs).setValue(u"小明明"_qs).isOk());
    const Status other = classmates->update();
    QVERIFY2(other.isOk(), qPrintable(other.toString()));
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), QVariantList{u"小明明"_qs});

    // Dropping the trigger lets the still-open teacher edit be retried; the typed name is still in
    // place.
    QVERIFY(execOnThirdConnection(f, {u"DROP TRIGGER refuse"_qs}));
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);
    QCOMPARE(nameBox(f, RecordKind::Teacher)->text(), u"张老师"_qs);
    if (confirmAfterwards) {
        f.w().mnuok->trigger();
        QCOMPARE(f.prompt.messages().size(), 1);
        QCOMPARE(f.menuState(), kBrowsing);
        QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), QVariantList{u"张老师"_qs});
        // The photo chosen before the refusal is stored on the retry.
        QCOMPARE(f.column(u"teacher"_qs, u"照片"_qs), QVariantList{photo});
    } else {
        f.w().mnuundo->trigger();
        QCOMPARE(f.menuState(), kBrowsing);
        QVERIFY(f.column(u"teacher"_qs, u"姓名"_qs).isEmpty());
    }
    // Whether the edit was confirmed or cancelled, the write lock is released again and the
    // classmate change remains.
    QVERIFY(bookIsUnlocked(f));
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), QVariantList{u"小明明"_qs});
}

void TestEditCycle::commandsAndFieldsSwitchInTheirOrder_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QStringList>("editing");
    QTest::addColumn<QStringList>("browsing");
    // The campus view switches Text1, then Command1, then the commands; the people views the commands first.
    const QStringList campus{u"Text1"_qs, u"Command1"_qs, u"commands"_qs};
    for (const char* finish : {"mnuok", "mnuundo"}) {
        // addRow fills %s from finish, so each view gets one row per finishing action.
        QTest::addRow("campus, %s", finish) << u"mnusign"_qs << QString::fromLatin1(finish) << campus << campus;
        QTest::addRow("teacher, %s", finish)
            << u"mnuteacher"_qs << QString::fromLatin1(finish) << QStringList{u"commands"_qs, u"Text1"_qs}
            << QStringList{u"commands"_qs, u"Text1"_qs};
    }
}

void TestEditCycle::commandsAndFieldsSwitchInTheirOrder()
{
    QFETCH(QString, open);
    QFETCH(QString, finish);
    QFETCH(QStringList, editing);
    QFETCH(QStringList, browsing);
    MainWindowFixture f;
    f.w().findChild<QAction*>(open)->trigger();
    // The view is taken from the state's record kind, which is the one just opened.
    RecordView* v = f.w().view(f.w().state().recordKind);
    {
        // The scoped watcher is destroyed at the closing brace, so it stops recording before the
        // second one starts. Otherwise both would note the finishing changes.
        SwitchOrder order(v, f.w().mnuok);
        f.w().mnuadd->trigger();
        // Only the leading entries are compared, so any later changes are ignored.
        QCOMPARE(order.seen.mid(0, editing.size()), editing);
    }
    // Text is typed before finishing so that confirm and cancel start from the same edited state.
    type(v, u"Text1"_qs, u"图书馆"_qs);
    SwitchOrder order(v, f.w().mnuok);
    f.w().findChild<QAction*>(finish)->trigger();
    QCOMPARE(f.menuState(), kBrowsing);
    QCOMPARE(order.seen.mid(0, browsing.size()), browsing);
}

void TestEditCycle::cancelDropsTheEditAndThePendingPhoto()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"B"_qs}});
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    nameBox(f, RecordKind::Teacher)->setText(u"never"_qs);
    f.w().view(RecordKind::Teacher)->choosePhoto(writeFile(f.dir.path(), u"p.jpg"_qs, makeJpeg(30, 30)));
    // Cancelling an add stores nothing and drops the chosen photo, and the view shows the first
    // row, A.
    f.w().mnuundo->trigger();
    QCOMPARE(f.menuState(), kBrowsing);
    QVERIFY(f.w().view(RecordKind::Teacher)->chosenPhoto().isEmpty());
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), (QVariantList{u"A"_qs, u"B"_qs}));
    QCOMPARE(nameBox(f, RecordKind::Teacher)->text(), u"A"_qs);

    // Moves to the last row, opens an edit, changes the name and cancels, which leaves both stored
    // names as they were.
    f.w().mnulast->trigger();
    f.w().mnurepair->trigger();
    nameBox(f, RecordKind::Teacher)->setText(u"changed"_qs);
    f.w().mnuundo->trigger();
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), (QVariantList{u"A"_qs, u"B"_qs}));
    // A later edit confirmed without choosing a photo stores none.
    f.w().mnurepair->trigger();
    f.w().mnuok->trigger();
    // Requires no photo in the column's first value after a confirm in which no photo was chosen.
    QVERIFY(f.column(u"teacher"_qs, u"照片"_qs).first().isNull());
}

// Searches with B through the main window's Text2 and Command1, then adds and cancels. The record
// set must still hold only the one searched row with B current, so the cancel rereads with the
// search applied.
void TestEditCycle::cancelRereadsTheSearchedRows()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"B"_qs}});
    f.w().mnuteacher->trigger();
    f.w().Text2->setText(u"B"_qs);
    f.w().Command1->click();
    f.w().mnuadd->trigger();
    f.w().mnuundo->trigger();
    QCOMPARE(f.rs(RecordKind::Teacher)->recordCount(), 1);
    QCOMPARE(f.currentName(RecordKind::Teacher), u"B"_qs);
}

void TestEditCycle::deleteAsksAndMovesBack_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<int>("left");
    // at is the row index reached by pressing mnunext that many times. Deleting B at index 1
    // leaves A current, deleting A at index 0 leaves the new first row B, and deleting C at index
    // 2 leaves B.
    QTest::newRow("no keeps the record") << 1 << false << u"B"_qs << 3;
    QTest::newRow("middle: previous becomes current") << 1 << true << u"A"_qs << 2;
    QTest::newRow("first: new first becomes current") << 0 << true << u"B"_qs << 2;
    QTest::newRow("last: previous becomes current") << 2 << true << u"B"_qs << 2;
}

void TestEditCycle::deleteAsksAndMovesBack()
{
    QFETCH(int, at);
    QFETCH(bool, yes);
    QFETCH(QString, currentAfter);
    QFETCH(int, left);
    MainWindowFixture f;
    for (const QString& n : {u"A"_qs, u"B"_qs, u"C"_qs})
        f.insert(u"teacher"_qs, {{u"姓名"_qs, n}, {u"语音留言"_qs, n + u".wav"_qs}});
    QFile voice(f.dir.filePath(u"music/B.wav"_qs));
    QVERIFY(voice.open(QIODevice::WriteOnly));
    voice.close();
    f.w().mnuteacher->trigger();
    for (int i = 0; i < at; ++i)
        f.w().mnunext->trigger();
    // The answer is queued before the trigger because the fake prompt answers the question from
    // this queue.
    f.prompt.answers.enqueue(yes ? Prompt::Answer::Yes : Prompt::Answer::No);
    // The delete goes through the toolbar button named del rather than mnudel.
    f.w().toolbarButton(u"del"_qs)->trigger();

    // Exactly one question is asked, with fixed text and title, no icon, and Yes as the default
    // button.
    QCOMPARE(f.prompt.questions().size(), 1);
    const FakePrompt::Shown q = f.prompt.questions()[0];
    QCOMPARE(q.text, u"你是否确定删除！"_qs);
    QCOMPARE(q.title, u"警告"_qs);
    QCOMPARE(q.icon, Prompt::Icon::None);
    QCOMPARE(q.defaultButton, Prompt::Answer::Yes);
    QCOMPARE(f.currentName(RecordKind::Teacher), currentAfter);
    QCOMPARE(nameBox(f, RecordKind::Teacher)->text(), currentAfter);
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs).size(), left);
    QVERIFY(QFile::exists(f.dir.filePath(u"music/B.wav"_qs))); // media files stay
    QCOMPARE(f.menuState(), kBrowsing);
}

void TestEditCycle::confirmReachesTheViewBeingEdited()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"S"_qs}});
    f.w().mnuteacher->trigger();
    f.w().mnustudent->trigger();
    // The teacher view is made active and put into edit, and then the classmate view is made
    // active, so the state points at classmate while the open edit belongs to teacher.
    activate(f, RecordKind::Teacher);
    f.w().mnurepair->trigger();
    activate(f, RecordKind::Classmate);
    QCOMPARE(f.w().state().recordKind, RecordKind::Classmate);
    // The edit is the teacher's: confirming from the classmate view ends it there, instead of stranding it with its
    // fields enabled while the menus show browsing.
    f.w().mnuok->trigger();
    QCOMPARE(f.menuState(), kBrowsing);
    // Confirming switches the state back to the teacher view and leaves both views fully disabled.
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);
    QCOMPARE(controlsState(f.w().view(RecordKind::Classmate)), QString(16, u'0'));
    QCOMPARE(controlsState(f.w().view(RecordKind::Teacher)), QString(15, u'0'));
}

void TestEditCycle::confirmPastTheEndSavesTheLastRow()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"B"_qs}});
    f.w().mnuteacher->trigger();
    f.w().mnurepair->trigger();
    // The record set is moved past its last row while the edit is open, so it is at eof when the
    // confirm runs.
    QVERIFY(f.rs(RecordKind::Teacher)->moveLast().isOk());
    QVERIFY(f.rs(RecordKind::Teacher)->moveNext().isOk());
    QVERIFY(f.rs(RecordKind::Teacher)->eof());
    f.w().mnuok->trigger();
    // The save still succeeds, and B, the last row, is current afterwards.
    QCOMPARE(f.currentName(RecordKind::Teacher), u"B"_qs);
    QCOMPARE(f.menuState(), kBrowsing);
}

void TestEditCycle::newUserRoundTripSurvivesARestart()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    nameBox(f, RecordKind::Teacher)->setText(u"李老师"_qs);
    f.w().view(RecordKind::Teacher)->choosePhoto(writeFile(f.dir.path(), u"li.jpg"_qs, makeJpeg(60, 80)));
    f.w().mnuok->trigger();

    // create builds the window again over the same folder, so what follows reads back what was
    // saved before.
    QVERIFY(f.create()); // restart
    f.w().mnuteacher->trigger();
    QCOMPARE(nameBox(f, RecordKind::Teacher)->text(), u"李老师"_qs);
    // A positive photo height after the restart shows that the stored photo was read back.
    QVERIFY(f.w().view(RecordKind::Teacher)->photoMeasurements().height > 0);
    f.w().mnurepair->trigger();
    nameBox(f, RecordKind::Teacher)->setText(u"李校长"_qs);
    f.w().mnuok->trigger();
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), QVariantList{u"李校长"_qs});
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnudel->trigger();
    QVERIFY(f.column(u"teacher"_qs, u"姓名"_qs).isEmpty());
    QCOMPARE(f.currentName(RecordKind::Teacher), u"<none>"_qs);
}

// Supplies main, which creates the application object and runs every private slot in order.
QTEST_MAIN(TestEditCycle)
#include "tst_editcycle.moc"
