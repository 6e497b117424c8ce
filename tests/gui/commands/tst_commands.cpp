/*
 * Checks that each toolbar button of the main window is the very QAction of its menu item, that
 * updateActionStates enables and disables item and button together, and that EditState tracks
 * which record kind, if any, is being edited. The edit actions are then followed through the
 * window itself while the user switches views, saves, cancels or closes the view being edited.
 * Helpers find the menu holding an action, the widget a toolbar made for an action, and the
 * subwindow showing a kind's view. Each test builds its own MainWindowFixture and compares
 * menuState with kBrowsing or kEditing.
 */
#include "MainWindowFixture.h"

#include "gui/commands/ToolsController.h"
#include "gui/commands/ActionStates.h"
#include "gui/commands/EditState.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

// Makes RecordKind known to Qt's meta-type system so it can be carried in a QVariant.
Q_DECLARE_METATYPE(mb::RecordKind)

using namespace mb;

namespace {

// Looks only in the menus placed directly on the menu bar, not in their submenus; gives null when
// none holds the action.
QMenu* menuHolding(MDIForm1& w, QAction* action)
{
    for (QAction* top : w.menuBar()->actions()) {
        if (top->menu() && top->menu()->actions().contains(action))
            return top->menu();
    }
    return nullptr;
}

QWidget* buttonOf(MDIForm1& w, const QString& key)
{
    // widgetForAction gives the widget the toolbar made for the action, so the tests check the
    // button's own enabled state, not only the action's.
    return w.Toolbar1->widgetForAction(w.toolbarButton(key));
}

void activate(MainWindowFixture& f, RecordKind kind)
{
    // There is no break after a match, and nothing happens when the kind's view is not open.
    for (QMdiSubWindow* s : f.w().mdiArea()->subWindowList())
        if (s->widget() == f.w().view(kind))
            f.w().mdiArea()->setActiveSubWindow(s);
}

// The window's own commands, grouped as the window groups them for the state function.
CommandActions actionsOf(MDIForm1& w)
{
    CommandActions a;
    a.add = w.mnuadd;
    a.modify = w.mnurepair;
    a.del = w.mnudel;
    a.undo = w.mnuundo;
    a.ok = w.mnuok;
    // Only these two actions are handed over as book-changing commands and these two as always-on
    // ones; the rest stay outside updateActionStates here.
    a.changeTheBook = {w.mnuremove, w.tools().actionRestore};
    a.always = {w.mnufirst, w.mnuvidio};
    return a;
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void eachToolbarButtonIsItsMenuItem_data();
    void eachToolbarButtonIsItsMenuItem();
    void stateFunctionSwitchesMenuItemAndButtonTogether_data();
    void stateFunctionSwitchesMenuItemAndButtonTogether();
    void editStateTellsEachKindApart();
    void editStateDrivesTheActionsAcrossViews();
    void closingTheEditedViewReturnsToBrowsing();
};

void TestCommands::eachToolbarButtonIsItsMenuItem_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("item");     // the menu item's object name
    QTest::addColumn<QString>("menuText"); // and its caption, which the button may shorten
    QTest::newRow("add") << u"add"_qs << u"mnuadd"_qs << u"添加"_qs;
    QTest::newRow("modify") << u"modify"_qs << u"mnurepair"_qs << u"修改"_qs;
    QTest::newRow("del") << u"del"_qs << u"mnudel"_qs << u"删除"_qs;
    QTest::newRow("undo") << u"undo"_qs << u"mnuundo"_qs << u"取消"_qs;
    QTest::newRow("ok") << u"ok"_qs << u"mnuok"_qs << u"确定"_qs;
    QTest::newRow("first") << u"first"_qs << u"mnufirst"_qs << u"第一个"_qs;
    QTest::newRow("pre") << u"pre"_qs << u"mnupre"_qs << u"上一个"_qs;
    QTest::newRow("next") << u"next"_qs << u"mnunext"_qs << u"下一个"_qs;
    QTest::newRow("last") << u"last"_qs << u"mnulast"_qs << u"最后一个"_qs;
    QTest::newRow("sing") << u"sing"_qs << u"mnuvidio"_qs << u"音频播放"_qs;
    QTest::newRow("vidio") << u"vidio"_qs << u"mnutv"_qs << u"视频播放"_qs;
}

void TestCommands::eachToolbarButtonIsItsMenuItem()
{
    QFETCH(QString, key);
    QFETCH(QString, item);
    QFETCH(QString, menuText);
    MainWindowFixture f;
    QAction* action = f.w().findChild<QAction*>(item);
    QVERIFY(action);
    QCOMPARE(f.w().toolbarButton(key), action);
    QVERIFY(f.w().Toolbar1->actions().contains(action));
    QMenu* menu = menuHolding(f.w(), action);
    QVERIFY(menu);
    QCOMPARE(action->text(), menuText);
    // The menu shows the item as before: its caption, without the toolbar's picture.
    QVERIFY(!action->icon().isNull());
    QVERIFY(!action->isIconVisibleInMenu());
    // One action: triggering it from the menu and clicking the button run the same command once.
    QSignalSpy triggered(action, &QAction::triggered);
    f.w().Toolbar1_ButtonClick(key);
    // A disabled action does not emit triggered, so the expected count follows the action's state;
    // a count of one shows the button click ran the shared action once, not twice.
    QCOMPARE(triggered.count(), action->isEnabled() ? 1 : 0);
}

void TestCommands::stateFunctionSwitchesMenuItemAndButtonTogether_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QString>("edit");   // add, modify, del, undo, ok
    QTest::addColumn<bool>("bookTools"); // commands that change the book
    // Each character of edit is the expected state of add, modify, del, undo and ok in that order:
    // browsing allows add, modify and delete, editing only undo and ok.
    QTest::newRow("browsing") << false << false << u"11100"_qs << true;
    QTest::newRow("editing") << true << false << u"00011"_qs << true;
    // A sample book turns off every edit command and the book-changing tools, while first and the
    // media buttons stay on.
    QTest::newRow("sample book") << false << true << u"00000"_qs << false;
}

void TestCommands::stateFunctionSwitchesMenuItemAndButtonTogether()
{
    QFETCH(bool, editing);
    QFETCH(bool, sample);
    QFETCH(QString, edit);
    QFETCH(bool, bookTools);
    MainWindowFixture f;
    EditState state;
    if (editing)
        state.setMode(RecordKind::Classmate, EditState::Mode::Editing);
    updateActionStates(actionsOf(f.w()), state, sample);

    const char* keys[] = {"add", "modify", "del", "undo", "ok"};
    QAction* items[] = {f.w().mnuadd, f.w().mnurepair, f.w().mnudel, f.w().mnuundo, f.w().mnuok};
    for (int i = 0; i < 5; ++i) {
        const bool on = edit[i] == u'1';
        QCOMPARE(items[i]->isEnabled(), on);
        QCOMPARE(buttonOf(f.w(), QString::fromLatin1(keys[i]))->isEnabled(), on);
    }
    QCOMPARE(f.w().mnuremove->isEnabled(), bookTools);
    QCOMPARE(f.w().tools().actionRestore->isEnabled(), bookTools);
    QVERIFY(f.w().mnufirst->isEnabled());
    QVERIFY(buttonOf(f.w(), u"first"_qs)->isEnabled());
    QVERIFY(buttonOf(f.w(), u"sing"_qs)->isEnabled());
    // menuState shows the five edit states twice with a slash between, and both halves must equal
    // edit, as in 11100/11100 while browsing.
    QCOMPARE(f.menuState(), edit + u'/' + edit);
}

void TestCommands::editStateTellsEachKindApart()
{
    EditState state;
    QSignalSpy changed(&state, &EditState::changed);
    QCOMPARE(state.editingKind(), RecordKind::None);
    state.setMode(RecordKind::Campus, EditState::Mode::Editing);
    state.setMode(RecordKind::Campus, EditState::Mode::Editing); // no change, no signal
    QCOMPARE(changed.count(), 1);
    QVERIFY(state.isEditing(RecordKind::Campus));
    QVERIFY(!state.isEditing(RecordKind::Teacher));
    QCOMPARE(state.editingKind(), RecordKind::Campus);
    state.setMode(RecordKind::None, EditState::Mode::Editing); // no record kind: nothing to edit
    QCOMPARE(changed.count(), 1);
    state.setMode(RecordKind::Campus, EditState::Mode::Browsing);
    QCOMPARE(changed.count(), 2);
    // Returning the edited kind to browsing clears editingKind to None and emits the second
    // change.
    QCOMPARE(state.editingKind(), RecordKind::None);
}

// The edit cycle's actions follow the one record being edited, whichever view the user switches to; the state is
// kept per record kind.
void TestCommands::editStateDrivesTheActionsAcrossViews()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"T"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"S"_qs}});
    // Three views are opened before any edit, and the window must still be browsing.
    f.w().mnuteacher->trigger();
    f.w().mnustudent->trigger();
    f.w().mnusign->trigger();
    QCOMPARE(f.menuState(), kBrowsing);

    activate(f, RecordKind::Teacher);
    // Modify is started with the teacher view active, so teacher records become the edited kind.
    f.w().mnurepair->trigger();
    QCOMPARE(f.w().editState().editingKind(), RecordKind::Teacher);
    QCOMPARE(f.menuState(), kEditing);
    for (RecordKind other : {RecordKind::Classmate, RecordKind::Campus, RecordKind::Teacher}) {
        activate(f, other);
        // state().recordKind follows the active view, while editState keeps holding the teacher
        // edit.
        QCOMPARE(f.w().state().recordKind, other);
        QCOMPARE(f.menuState(), kEditing);
        QVERIFY(f.w().editState().isEditing(RecordKind::Teacher));
        QVERIFY(!f.w().editState().isEditing(RecordKind::Classmate));
        QVERIFY(!f.w().editState().isEditing(RecordKind::Campus));
    }

    // Cancelled from the classmate view: the teacher's edit ends, every action is back to browsing.
    activate(f, RecordKind::Classmate);
    // Undo is clicked with the classmate view active yet ends the teacher edit; afterwards
    // recordKind is Teacher, although the classmate view was activated last.
    f.w().Toolbar1_ButtonClick(u"undo"_qs);
    QCOMPARE(f.w().editState().editingKind(), RecordKind::None);
    QCOMPARE(f.menuState(), kBrowsing);
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);

    // Now the classmate view edits, and only it.
    activate(f, RecordKind::Classmate);
    f.w().Toolbar1_ButtonClick(u"add"_qs);
    QCOMPARE(f.w().editState().editingKind(), RecordKind::Classmate);
    QVERIFY(!f.w().editState().isEditing(RecordKind::Teacher));
    activate(f, RecordKind::Campus);
    QCOMPARE(f.menuState(), kEditing);
    // The classmate view's field is filled while the campus view is active; ok then saves the
    // classmate record, appended after S.
    f.w().view(RecordKind::Classmate)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"新"_qs);
    f.w().mnuok->trigger();
    QCOMPARE(f.menuState(), kBrowsing);
    QCOMPARE(f.w().state().recordKind, RecordKind::Classmate);
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), (QVariantList{u"S"_qs, u"新"_qs}));
    // No prompt box came up during the whole cycle.
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestCommands::closingTheEditedViewReturnsToBrowsing()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    QCOMPARE(f.menuState(), kEditing);
    // No is queued for any question the close may ask; each close must still succeed.
    f.prompt.answers.enqueue(Prompt::Answer::No);
    for (QMdiSubWindow* s : f.w().mdiArea()->subWindowList())
        QVERIFY(s->close());
    // Closed subwindows are deleted later; flushing the deferred deletes makes view(Teacher) null
    // before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.w().view(RecordKind::Teacher));
    QCOMPARE(f.w().editState().editingKind(), RecordKind::None);
    QCOMPARE(f.menuState(), kBrowsing);
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
