/*
 * Qt Test cases for the main MDI window, MDIForm1, most of them built on MainWindowFixture, whose
 * construction leaves a book file, gm.mdb, in the temporary folder f.dir. Each case drives the
 * window as a user would: it triggers menu actions, dispatches toolbar keys and calls timer slots
 * directly. It then checks the visible widgets, the messages and questions recorded by the fake
 * prompt, the paths handed to the fake shell and the files left in the data folder. f.create()
 * starts the window again on the same folder, and a case that changes f.sharedFolder or the files
 * must call it before the change takes effect.
 */
#include "core/common/Settings.h"
#include "MainWindowFixture.h"

#include "gui/intro/Form1.h"
#include "gui/shell/WindowPlacement.h"
#include "core/storage/Bootstrap.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using namespace mb;

// QTest runs these slots in the order they are declared. The placement case is last, so the
// QSettings path it redirects for the rest of the process reaches no earlier case.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startMakesTheBookAndShowsTheStartState();
    void menuBarHasEveryItem();
    void toolbarHasTwelveKeyedButtons();
    void statusBarPanels();
    void queryBarControls();
    void barTogglesFollowTheCheckMarks_data();
    void barTogglesFollowTheCheckMarks();
    void openingAViewTwiceShowsOneViewOnItsFirstRecord();
    void emptyCampusViewOpensWithoutAMessage();
    void unreadableBookIsReportedAndTheProgramGoesOn();
    void activationSetsTheRecordKind();
    void toolbarDispatchByKey();
    void userManualIsOpenedWithTheDesktopProgram();
    void installedProgramOpensTheSharedManual();
    void manualThatNoProgramOpensIsSaidWithItsPlace();
    void windowIconIsTheDesktopIcon();
    void failedStartIsReportedWithThePath();
    void dataFilesAreMadeOnceAndLeftAlone();
    void initialiseAnsweredNoChangesNothing();
    void initialiseWipesTheBookAndEndsTheProgram();
    void initialiseThatLeavesTheBookIsSettledAtTheNextStart();
    void bookOpensWithThePasswordHandedToTheWindow();
    void aboutWindowOpensOnceAtATime();
    void tickerFillsItsPanels();
    void schoolEditorOpensOnceAndComesToTheFront();
    void windowPlaceIsRememberedBetweenStarts();
};

void TestMainWindow::startMakesTheBookAndShowsTheStartState()
{
    MainWindowFixture f;
    QVERIFY(QFile::exists(f.dir.filePath(u"gm.mdb"_qs)));
    QCOMPARE(f.w().state().recordKind, RecordKind::None);
    QVERIFY(!f.w().Toolbar1->isVisible());
    QVERIFY(!f.w().Toolbar2->isVisible());
    QVERIFY(!f.w().mnutool->isChecked());
    QVERIFY(!f.w().mnuqu->isChecked());
    // menuState reports two groups of five characters joined by "/". With no view open, each group
    // is the first three characters of kBrowsing followed by two zeros.
    QCOMPARE(f.menuState(), kBrowsing.left(3) + u"00/"_qs + kBrowsing.left(3) + u"00"_qs);
    // Only the five edit buttons follow the cycle; the other seven are enabled.
    for (const char* key : {"first", "pre", "next", "last", "sing", "vidio", "stop"})
        QVERIFY(f.w().toolbarButton(QString::fromLatin1(key))->isEnabled());
    // A fresh start opens no view and shows no prompt. The record kind stays None until a view is
    // activated.
    QVERIFY(f.w().mdiArea()->subWindowList().isEmpty());
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestMainWindow::menuBarHasEveryItem()
{
    MainWindowFixture f;
    // Menus and their items are listed in order. A separator is written "-" so that it can be
    // compared alongside the item texts.
    const QList<std::pair<QString, QStringList>> expected = {
        {u"文件(&F)"_qs, {u"学校班级简介"_qs, u"教师资料"_qs, u"学生资料"_qs, u"校园一角"_qs}},
        {u"编辑(&E)"_qs, {u"添加"_qs, u"修改"_qs, u"确定"_qs, u"取消"_qs, u"-"_qs, u"删除"_qs}},
        {u"记录(&R)"_qs, {u"第一个"_qs, u"上一个"_qs, u"下一个"_qs, u"最后一个"_qs}},
        {u"多媒体(&M)"_qs, {u"音频播放"_qs, u"视频播放"_qs}},
        {u"系统维护(&S)"_qs, {u"初始化"_qs}},
        {u"选项"_qs, {u"工具栏"_qs, u"查询栏"_qs}},
        // Our own tools: a menu of their own before the help menu, leaving the others as they are.
        {u"工具(&T)"_qs,
         {u"通讯录"_qs, u"-"_qs, u"导出纪念册 (PDF)…"_qs, u"打印纪念册…"_qs, u"导出网页纪念册…"_qs, u"-"_qs, u"导入名单…"_qs, u"导出通讯录…"_qs,
          u"-"_qs, u"邀请同学填写…"_qs, u"填写同学的页…"_qs, u"收集同学的页…"_qs,
          u"-"_qs, u"备份…"_qs, u"恢复…"_qs, u"设置密码…"_qs, u"检查数据…"_qs, u"-"_qs, u"打开示例纪念册"_qs}},
        {u"帮助(&H)"_qs, {u"关于"_qs, u"用户手册"_qs}},
    };
    const QList<QAction*> top = f.w().menuBar()->actions();
    // Comparing the count first makes an extra or missing top-level menu fail here, before any
    // per-menu comparison.
    QCOMPARE(top.size(), expected.size());
    for (int i = 0; i < top.size(); ++i) {
        QCOMPARE(top[i]->text(), expected[i].first);
        QStringList items;
        for (QAction* a : top[i]->menu()->actions())
            items << (a->isSeparator() ? u"-"_qs : a->text());
        QCOMPARE(items, expected[i].second);
        // No item in any menu may carry a keyboard shortcut.
        for (QAction* a : top[i]->menu()->actions())
            QVERIFY(a->shortcut().isEmpty());
    }
    // Both lookups use object names. This ties the actions to the names later cases trigger them
    // by, whatever their captions.
    QCOMPARE(f.w().findChild<QAction*>(u"mnujiao"_qs)->text(), u"用户手册"_qs);
    QCOMPARE(f.w().findChild<QAction*>(u"mnuremove"_qs), f.w().mnuremove);
}

void TestMainWindow::toolbarHasTwelveKeyedButtons()
{
    MainWindowFixture f;
    // keys and captions are parallel lists: index i gives the button's data key and its expected
    // text and tooltip.
    const QStringList keys{u"add"_qs,  u"modify"_qs, u"del"_qs,  u"undo"_qs, u"ok"_qs,    u"first"_qs,
                           u"pre"_qs,  u"next"_qs,   u"last"_qs, u"sing"_qs, u"vidio"_qs, u"stop"_qs};
    const QStringList captions{u"增加"_qs,   u"修改"_qs, u"删除"_qs, u"取消"_qs, u"确定"_qs, u"第一个"_qs,
                               u"上一个"_qs, u"下一个"_qs, u"最后"_qs, u"音频"_qs, u"视频"_qs, u"停止播放"_qs};
    const QList<QAction*> buttons = f.w().Toolbar1->actions();
    QCOMPARE(buttons.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(buttons[i]->data().toString(), keys[i]);
        QCOMPARE(f.w().toolbarButton(keys[i]), buttons[i]);
        QVERIFY(!buttons[i]->icon().isNull());
        auto* tool = qobject_cast<QToolButton*>(f.w().Toolbar1->widgetForAction(buttons[i]));
        QVERIFY(tool);
        QCOMPARE(tool->objectName(), keys[i]);
        QCOMPARE(tool->text(), captions[i]);
        QCOMPARE(tool->toolTip(), captions[i]);
        QVERIFY(!tool->icon().isNull());
        QCOMPARE(tool->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Each size is the twips value divided by 15: 825 / 15 = 55 and 615 / 15 = 41.
        QCOMPARE(tool->size(), QSize(55, 41)); // 825 x 615 twips
    }
}

void TestMainWindow::statusBarPanels()
{
    // The panel shows the date when the window was made: the day before or after midnight passes too.
    const QDate before = QDate::currentDate();
    // The date is read on both sides of the window's construction, so a run that crosses midnight
    // still matches one of the two.
    MainWindowFixture f;
    const QString shown = f.w().panels[3]->text();
    const QDate after = QDate::currentDate();
    QVERIFY2(shown == before.toString(u"yyyy-M-d"_qs) || shown == after.toString(u"yyyy-M-d"_qs), qPrintable(shown));
    QCOMPARE(f.w().panels.size(), 6);
    QCOMPARE(f.w().panels[0]->text(), u"青禾工作室"_qs);
    QVERIFY(f.w().panels[1]->text().startsWith(u"电邮："_qs));
    QVERIFY(f.w().panels[2]->text().isEmpty());
    QVERIFY(!f.w().panels[4]->text().isEmpty());
    // The window is 11880 twips wide, the bars have their heights, and every panel is in view: the
    // motto's panel gives up what the six lack, and has its width back in a wider window.
    QCOMPARE(f.w().width(), 792);
    QCOMPARE(f.w().StatusBar1->height(), 17); // 255 twips
    // Showing the query bar gives the window both bars, so the status bar's panels are laid out in
    // the narrower space left over.
    f.w().mnuqu->trigger();
    QCOMPARE(f.w().Toolbar2->height(), 41); // 615 twips
    // Widths are in twips. Adding 7 before dividing by 15 rounds to the nearest pixel, for example
    // (1000 + 7) / 15 = 67 and (1440 + 7) / 15 = 96. Panel 2 is skipped because it is the one that
    // shrinks to fit.
    const int widths[] = {1000, 3000, 4500, 1440, 1440, 1440};
    for (int i = 0; i < 6; ++i) {
        if (i != 2)
            QCOMPARE(f.w().panels[i]->width(), (widths[i] + 7) / 15);
        QVERIFY2(f.w().panels[i]->geometry().right() < f.w().StatusBar1->width(), qPrintable(QString::number(i)));
        QCOMPARE(f.w().panels[i]->height(), 17); // the whole bar: nothing of the text cut off below
        QVERIFY(f.w().panels[i]->isVisible());
    }
    QVERIFY(f.w().panels[2]->width() > 150);
    // The date panel and panel 4 must fit their whole text inside their contents rectangle.
    for (QLabel* panel : {f.w().panels[3], f.w().panels[4]})
        QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width());
    f.w().resize(1000, f.w().height());
    // At 1000 pixels, panel 2 gets its full (4500 + 7) / 15 = 300 pixels back. QTRY is used
    // because the layout settles only after the resize event.
    QTRY_COMPARE(f.w().panels[2]->width(), 300);
    QCOMPARE(f.w().panels[0]->font().family(), u"楷体_GB2312"_qs);
    // Timer1 ticks every 3 s and Timer2 every 5 s. Both are already running after the fixture is
    // built.
    QCOMPARE(f.w().Timer1->interval(), 3000);
    QCOMPARE(f.w().Timer2->interval(), 5000);
    QVERIFY(f.w().Timer1->isActive() && f.w().Timer2->isActive());
}

void TestMainWindow::queryBarControls()
{
    MainWindowFixture f;
    const QStringList labels{u"姓名："_qs, u"QQ/ICQ："_qs, u"电话："_qs, u"手机："_qs, u"生日："_qs};
    QCOMPARE(f.w().Text1.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.w().Text1[i]->text(), labels[i]);
    QCOMPARE(f.w().Command1->text(), u"查询"_qs);
    QCOMPARE(f.w().Command2->text(), u"重置"_qs);
    QCOMPARE(f.w().Command3->text(), u"全部记录"_qs);
    // Each twips value divided by 15 gives the pixels: 600 → 40, 225 → 15, 735 → 49, 270 → 18.
    QCOMPARE(f.w().Text2->geometry(), QRect(40, 15, 49, 18)); // 600, 225, 735, 270 twips
    QCOMPARE(f.w().Command3->geometry(), QRect(632, 8, 73, 25)); // 9480, 120, 1095, 375 twips
    // Text2 is accepted anywhere under the query bar, whether as a grandchild or deeper.
    QVERIFY(f.w().Text2->parentWidget()->parentWidget() == f.w().Toolbar2 ||
            f.w().Toolbar2->isAncestorOf(f.w().Text2));
}

// Each row names the check item by object name, so one case covers both bars.
void TestMainWindow::barTogglesFollowTheCheckMarks_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("toolbar") << u"mnutool"_qs;
    QTest::newRow("query bar") << u"mnuqu"_qs;
}

void TestMainWindow::barTogglesFollowTheCheckMarks()
{
    QFETCH(QString, item);
    MainWindowFixture f;
    QAction* action = f.w().findChild<QAction*>(item);
    // bar is the one the item controls. other is the remaining bar, which must stay hidden while
    // bar is toggled.
    QToolBar* bar = item == u"mnutool"_qs ? f.w().Toolbar1 : f.w().Toolbar2;
    QToolBar* other = item == u"mnutool"_qs ? f.w().Toolbar2 : f.w().Toolbar1;
    // One trigger shows the bar and checks the item; a second trigger hides the bar and clears the
    // check.
    action->trigger();
    QVERIFY(bar->isVisible());
    QVERIFY(action->isChecked());
    QVERIFY(!other->isVisible());
    action->trigger();
    QVERIFY(!bar->isVisible());
    QVERIFY(!action->isChecked());
}

void TestMainWindow::openingAViewTwiceShowsOneViewOnItsFirstRecord()
{
    MainWindowFixture f;
    // The two inserted rows give the view a first record, 甲, and a second one, 乙, to move between.
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"甲"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"乙"_qs}});
    f.w().mnuteacher->trigger();
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);
    QVERIFY(f.w().view(RecordKind::Teacher));
    // Moving off the first record shows that the second trigger, not the opening, is what resets
    // the position.
    QVERIFY(f.rs(RecordKind::Teacher)->moveNext().isOk());
    QCOMPARE(f.currentName(RecordKind::Teacher), u"乙"_qs);

    f.w().mnuteacher->trigger();
    // The second trigger reuses the open view: still one sub-window, back on the first record and
    // made active.
    QCOMPARE(f.w().mdiArea()->subWindowList().size(), 1);
    QCOMPARE(f.currentName(RecordKind::Teacher), u"甲"_qs);
    QCOMPARE(f.w().mdiArea()->activeSubWindow()->widget(), f.w().view(RecordKind::Teacher));
    QCOMPARE(f.w().view(RecordKind::Teacher)->windowTitle(), u"恩师资料"_qs);
}

void TestMainWindow::emptyCampusViewOpensWithoutAMessage()
{
    MainWindowFixture f;
    f.w().mnusign->trigger();
    QCOMPARE(f.w().state().recordKind, RecordKind::Campus);
    QVERIFY(f.w().view(RecordKind::Campus));
    QVERIFY(f.w().view(RecordKind::Campus)->isVisible());
    // The campus table is empty, so the recordset is at its end. Opening the view still raises no
    // prompt.
    QVERIFY(f.rs(RecordKind::Campus)->eof());
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestMainWindow::unreadableBookIsReportedAndTheProgramGoesOn()
{
    MainWindowFixture f;
    {
        QFile db(f.dir.filePath(u"gm.mdb"_qs));
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(QByteArray(30000, 'x'));
    }
    f.w().mnustudent->trigger();
    // Exactly one error is recorded, titled 错误 and naming the database path. No view is left open
    // and the program is not ended.
    QCOMPARE(f.prompt.messages().size(), 1);
    QCOMPARE(f.prompt.messages()[0].title, u"错误"_qs);
    QVERIFY(f.prompt.messages()[0].text.contains(f.dir.filePath(u"gm.mdb"_qs)));
    QVERIFY(!f.w().view(RecordKind::Classmate));
    QVERIFY(f.w().mdiArea()->subWindowList().isEmpty());
    QCOMPARE(f.programEnded, 0);

    // The campus view ignores the failure and shows itself without rows.
    f.w().mnusign->trigger();
    // The message count stays at 1: the campus view added nothing on the same failure.
    QCOMPARE(f.prompt.messages().size(), 1);
    QVERIFY(f.w().view(RecordKind::Campus));
    QVERIFY(f.rs(RecordKind::Campus)->eof());
}

void TestMainWindow::activationSetsTheRecordKind()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().mnustudent->trigger();
    QCOMPARE(f.w().state().recordKind, RecordKind::Classmate);
    // The teacher view's sub-window is found by its widget so that it can be activated directly.
    QMdiSubWindow* teacherWindow = nullptr;
    for (QMdiSubWindow* s : f.w().mdiArea()->subWindowList())
        if (s->widget() == f.w().view(RecordKind::Teacher))
            teacherWindow = s;
    f.w().mdiArea()->setActiveSubWindow(teacherWindow);
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);

    // Closing the active view activates the other one; closing the last view leaves the kind as it was.
    teacherWindow->close();
    // Closing defers deletion. Posted DeferredDelete events are processed here so that view()
    // reports the closed view as gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.w().view(RecordKind::Teacher));
    QCOMPARE(f.w().state().recordKind, RecordKind::Classmate);
    // After the last view closes, the kind keeps its last value rather than returning to None.
    f.w().mdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.w().view(RecordKind::Classmate));
    QCOMPARE(f.w().state().recordKind, RecordKind::Classmate);
}

void TestMainWindow::toolbarDispatchByKey()
{
    MainWindowFixture f;
    // Two rows let "last" and "first" land on different names.
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"甲"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"乙"_qs}});
    f.w().mnuteacher->trigger();
    f.w().Toolbar1_ButtonClick(u"last"_qs);
    QCOMPARE(f.currentName(RecordKind::Teacher), u"乙"_qs);
    f.w().Toolbar1_ButtonClick(u"first"_qs);
    QCOMPARE(f.currentName(RecordKind::Teacher), u"甲"_qs);
    // Keys compare exactly, with case; unknown keys do nothing.
    f.w().Toolbar1_ButtonClick(u"LAST"_qs);
    f.w().Toolbar1_ButtonClick(u"nonsense"_qs);
    QCOMPARE(f.currentName(RecordKind::Teacher), u"甲"_qs);
    // A disabled button does not run its command.
    f.w().Toolbar1_ButtonClick(u"ok"_qs);
    // With the teacher view open and nothing edited, the state is 11100/11100. It is unchanged
    // after "ok", so that disabled button ran nothing.
    QCOMPARE(f.menuState(), u"11100/11100"_qs);
    // Triggering the add action switches the state to kEditing and puts the recordset into Adding.
    f.w().toolbarButton(u"add"_qs)->trigger();
    QCOMPARE(f.menuState(), kEditing);
    QCOMPARE(f.rs(RecordKind::Teacher)->editMode(), Recordset::EditMode::Adding);
}

void TestMainWindow::userManualIsOpenedWithTheDesktopProgram()
{
    MainWindowFixture f;
    f.w().mnujiao->trigger();
    // The manual's path is handed to the shell even when the file does not exist, and no prompt
    // reports the missing file.
    QCOMPARE(f.shell.opened, QStringList{f.dir.filePath(u"gmhelp.chm"_qs)});
    QVERIFY(f.prompt.shown.isEmpty()); // missing manual: nothing visible
}

void TestMainWindow::installedProgramOpensTheSharedManual()
{
    // The book is in the user's data folder, the manual in the installation's shared folder.
    QTemporaryDir shared;
    MainWindowFixture f;
    // The shared folder is set after the first start, so create() has to start the window again to
    // pick it up.
    f.sharedFolder = shared.path();
    QVERIFY(f.create());
    f.w().mnujiao->trigger();
    QCOMPARE(f.shell.opened, QStringList{shared.filePath(u"gmhelp.chm"_qs)});
}

void TestMainWindow::manualThatNoProgramOpensIsSaidWithItsPlace()
{
    MainWindowFixture f;
    const QString manual = f.dir.filePath(u"gmhelp.chm"_qs);
    // An empty file is enough for the manual to exist.
    QFile file(manual);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // With the fake shell failing, one hint titled 提示 is shown. It carries the path in native
    // separators.
    f.shell.result = false;
    f.w().mnujiao->trigger();
    QCOMPARE(f.shell.opened, QStringList{manual});
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY2(f.prompt.shown.first().text.contains(QDir::toNativeSeparators(manual)),
             qPrintable(f.prompt.shown.first().text));
    QCOMPARE(f.prompt.shown.first().title, u"提示"_qs);
    // Opened: nothing more to say.
    f.shell.result = true;
    f.w().mnujiao->trigger();
    QCOMPARE(f.shell.opened.size(), 2);
    QCOMPARE(f.prompt.shown.size(), 1);
}

void TestMainWindow::windowIconIsTheDesktopIcon()
{
    MainWindowFixture f;
    const QIcon icon = f.w().windowIcon();
    QList<int> sizes;
    for (const QSize& s : icon.availableSizes())
        sizes << s.width();
    std::sort(sizes.begin(), sizes.end());
    // The icon must offer exactly these eight square sizes, compared after sorting by width.
    QCOMPARE(sizes, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256}));
    for (int size : std::as_const(sizes)) {
        // MEMORYBOOK_ICON_DIR is joined to the literal at compile time. Both %1 take the same
        // size, so 48 gives ".../48x48/apps/memorybook.png".
        const QImage desktop(QStringLiteral(MEMORYBOOK_ICON_DIR "/%1x%1/apps/memorybook.png").arg(size));
        QVERIFY2(!desktop.isNull(), qPrintable(QString::number(size)));
        // A pixmap keeps its pixels premultiplied: compare in that form.
        QCOMPARE(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 desktop.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void TestMainWindow::failedStartIsReportedWithThePath()
{
    QTemporaryDir dir;
    // A plain file is given as the data folder, so the start cannot make its files there.
    const QString notAFolder = dir.filePath(u"file"_qs);
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    FakePrompt prompt;
    FakeFileDialogs dialogs;
    FakeShell shell;
    // The window is built by hand rather than through the fixture, so that MDIForm_Load's failure
    // can be observed. It returns false and reports one critical message naming the path.
    BookSession session(AppPaths(notAFolder), defaultDatabasePassword());
    MDIForm1 w(session, {prompt, dialogs, shell});
    QVERIFY(!w.MDIForm_Load());
    QCOMPARE(prompt.messages().size(), 1);
    QVERIFY(prompt.messages()[0].text.contains(notAFolder));
    QCOMPARE(prompt.messages()[0].icon, Prompt::Icon::Critical);
}

void TestMainWindow::dataFilesAreMadeOnceAndLeftAlone()
{
    MainWindowFixture f;
    f.insert(u"class"_qs, {{u"姓名"_qs, u"小明"_qs}});
    // The second start keeps the existing book and its row, and system.dat still holds the flag
    // value 1.
    QVERIFY(f.create()); // a restart
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), QVariantList{u"小明"_qs});
    QCOMPARE(readDatabaseFlag(f.dir.filePath(u"system.dat"_qs)), qint16(1));
}

void TestMainWindow::initialiseAnsweredNoChangesNothing()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"甲"_qs}});
    // No answer is queued before the item is triggered. The checks show that one warning was
    // asked, the program was not ended and the row is still there.
    f.w().mnuremove->trigger();
    QCOMPARE(f.prompt.questions().size(), 1);
    QCOMPARE(f.prompt.questions()[0].text, u"删除后文件将全部丢失，你确认吗？"_qs);
    QCOMPARE(f.prompt.questions()[0].title, u"警告"_qs);
    QCOMPARE(f.programEnded, 0);
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), QVariantList{u"甲"_qs});
}

void TestMainWindow::initialiseWipesTheBookAndEndsTheProgram()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"甲"_qs}});
    f.w().mnuteacher->trigger(); // the view holds the database open
    // An edit is pending: the wipe asks nothing about it and saves nothing.
    f.w().mnurepair->trigger();
    f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"乙"_qs);
    // QFile does not create folders, so the music folder already exists after the start. The file
    // makes that folder non-empty for the wipe.
    QFile voice(f.dir.filePath(u"music/hello.wav"_qs));
    QVERIFY(voice.open(QIODevice::WriteOnly));
    voice.close();
    // The queued Yes answers the warning. The wipe then ends the program once and shows the
    // restart message as information.
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnuremove->trigger();

    QCOMPARE(f.programEnded, 1);
    // After the wipe, the window accepts being closed.
    QVERIFY(f.w().close());
    QCOMPARE(f.prompt.questions().size(), 1);
    QCOMPARE(f.prompt.messages().size(), 1);
    QCOMPARE(f.prompt.messages()[0].text, u"请重新启动本系统"_qs);
    QCOMPARE(f.prompt.messages()[0].title, u"提示"_qs);
    QCOMPARE(f.prompt.messages()[0].icon, Prompt::Icon::Information);
    // The data file, the book and both media folders are all removed.
    for (const QString& name : {u"system.dat"_qs, u"gm.mdb"_qs, u"music"_qs, u"vidio"_qs})
        QVERIFY2(!QFile::exists(f.dir.filePath(name)), qPrintable(name));

    // The next start makes a fresh, empty book.
    QVERIFY(f.create());
    QVERIFY(f.column(u"teacher"_qs, u"姓名"_qs).isEmpty());
    QCOMPARE(readDatabaseFlag(f.dir.filePath(u"system.dat"_qs)), qint16(1));
}

// A database the wipe cannot delete (a folder by that name holding a file, which stays even for root) is named
// instead of a success; the next start asks about it instead of taking it for the book, and once it is gone a
// new book is made.
void TestMainWindow::initialiseThatLeavesTheBookIsSettledAtTheNextStart()
{
    MainWindowFixture f;
    const QString database = f.dir.filePath(u"gm.mdb"_qs);
    // The book file is replaced by a folder of the same name with a file inside, which the wipe
    // cannot delete.
    QVERIFY(QFile::remove(database));
    QVERIFY(QDir().mkdir(database));
    QFile inside(database + u"/inside"_qs);
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnuremove->trigger();
    QCOMPARE(f.programEnded, 1);
    QCOMPARE(f.prompt.messages().size(), 1);
    // The single message is critical and names the database instead of giving the restart text.
    QVERIFY(f.prompt.messages()[0].text != u"请重新启动本系统"_qs);
    QVERIFY2(f.prompt.messages()[0].text.contains(database), qPrintable(f.prompt.messages()[0].text));
    QCOMPARE(f.prompt.messages()[0].icon, Prompt::Icon::Critical);

    // Restart, Yes: it still cannot go; the start ends, naming it again.
    f.prompt.shown.clear();
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    // On restart the user is asked about the folder and answers Yes. It still cannot be removed,
    // so the start returns false after one question and one message, both naming the path.
    QVERIFY(!f.create());
    QCOMPARE(f.prompt.questions().size(), 1);
    QVERIFY(f.prompt.questions()[0].text.contains(database));
    QCOMPARE(f.prompt.messages().size(), 1);
    QVERIFY(f.prompt.messages()[0].text.contains(database));
    QVERIFY(QFileInfo(database).isDir());

    // Restart after the user removed it: nothing is left to ask about and a new book is made.
    QVERIFY(QDir(database).removeRecursively());
    f.prompt.shown.clear();
    QVERIFY(f.create());
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(readDatabaseFlag(f.dir.filePath(u"system.dat"_qs)), qint16(1));
    f.w().mnuteacher->trigger();
    QVERIFY(f.prompt.shown.isEmpty());
    QVERIFY(f.column(u"teacher"_qs, u"姓名"_qs).isEmpty());
}

// The window makes and opens the book with the password it is handed, not the default.
void TestMainWindow::bookOpensWithThePasswordHandedToTheWindow()
{
    QTemporaryDir dir;
    FakePrompt prompt;
    FakeFileDialogs dialogs;
    FakeShell shell;
    FakeMediaPlayer player;
    const QString password = u"另一个 password"_qs;
    {
        BookSession session(AppPaths(dir.path()), password);
        MDIForm1 w(session, {prompt, dialogs, shell, &player});
        QVERIFY(w.MDIForm_Load());
    }
    const QString database = dir.filePath(u"gm.mdb"_qs);
    // The default password must fail on the new book, and the handed password must open it.
    QVERIFY(!Database::open(database, defaultDatabasePassword()).isOk());
    {
        Result<Database> db = Database::open(database, password);
        QVERIFY2(db.isOk(), qPrintable(db.toString()));
        // A row written directly, outside the window, lets the second start show that it reads the
        // existing book with the same password.
        QVERIFY(db->exec(u"INSERT INTO teacher (姓名) VALUES ('王老师')"_qs).isOk());
    }

    BookSession session(AppPaths(dir.path()), password);
    MDIForm1 w(session, {prompt, dialogs, shell, &player});
    QVERIFY(w.MDIForm_Load());
    w.show();
    w.mnuteacher->trigger();
    QVERIFY2(prompt.shown.isEmpty(), qPrintable(prompt.shown.value(0).text));
    QVERIFY(w.view(RecordKind::Teacher));
    // The name is read from the view's recordset, which should be on the inserted row.
    Result<QVariant> name = w.view(RecordKind::Teacher)->adodc()->recordset()->field(u"姓名"_qs).value();
    QVERIFY(name.isOk());
    QCOMPARE(name->toString(), u"王老师"_qs);
    // The other two views also open with no prompt under the same password.
    w.mnustudent->trigger();
    w.mnusign->trigger();
    QVERIFY(prompt.shown.isEmpty());
}

void TestMainWindow::aboutWindowOpensOnceAtATime()
{
    MainWindowFixture f;
    f.w().mnuabout->trigger();
    QCOMPARE(f.w().mdiArea()->subWindowList().size(), 1);
    // The about window is the only sub-window, so it is the first in the list.
    QWidget* about = f.w().mdiArea()->subWindowList().first()->widget();
    QCOMPARE(about->objectName(), u"frmIntro"_qs);
    QVERIFY(about->isVisible());
    // Its picture is all it shows: a screen reader names it.
    QCOMPARE(about->findChild<QLabel*>(u"Picture1"_qs)->accessibleName(), u"关于同学录"_qs);
    // A second trigger keeps the same widget instead of adding another, and the record kind stays
    // None.
    f.w().mnuabout->trigger();
    QCOMPARE(f.w().mdiArea()->subWindowList().size(), 1);
    QCOMPARE(f.w().mdiArea()->subWindowList().first()->widget(), about);
    QCOMPARE(f.w().state().recordKind, RecordKind::None);
}

void TestMainWindow::tickerFillsItsPanels()
{
    MainWindowFixture f;
    // The timer slots are called directly instead of waiting 3 and 5 seconds for a tick.
    f.w().Timer1_Timer();
    f.w().Timer2_Timer();
    QVERIFY(!f.w().panels[2]->text().isEmpty());
    // After a tick, panel 1 shows one of two lines, picked out by their start.
    QVERIFY(f.w().panels[1]->text().startsWith(u"电邮:"_qs) || f.w().panels[1]->text().startsWith(u"联系电话："_qs));
}

void TestMainWindow::schoolEditorOpensOnceAndComesToTheFront()
{
    MainWindowFixture f;
    f.w().mnuschool->trigger();
    QPointer<mb::Form1> editor = f.w().schoolEditor();
    QVERIFY(editor);
    auto* text = editor->findChild<QTextEdit*>(u"RichTextBox1"_qs);
    QVERIFY(text);
    QVERIFY(text->toPlainText().isEmpty());
    // Text typed here must survive the editor being brought to the front again.
    text->setPlainText(u"清河中学"_qs);

    // Opening the teacher view moves the editor out of the active sub-window.
    f.w().mnuteacher->trigger();
    QVERIFY(f.w().mdiArea()->activeSubWindow()->widget() != editor);
    // A second trigger reuses the same editor and activates it. Its text is kept, and there are
    // two sub-windows.
    f.w().mnuschool->trigger();
    QCOMPARE(f.w().schoolEditor(), editor.data());
    QCOMPARE(f.w().mdiArea()->activeSubWindow()->widget(), editor.data());
    QCOMPARE(text->toPlainText(), u"清河中学"_qs);
    QCOMPARE(f.w().mdiArea()->subWindowList().size(), 2);

    // Saving closes it; the next one starts empty.
    editor->findChild<QPushButton*>(u"Command1"_qs)->click();
    QTRY_VERIFY(!editor);
    QVERIFY(QFile::exists(f.dir.filePath(u"sys.txt"_qs)));
    // The editor made after the save starts with an empty text box.
    f.w().mnuschool->trigger();
    QVERIFY(f.w().schoolEditor());
    QVERIFY(f.w().schoolEditor()->findChild<QTextEdit*>(u"RichTextBox1"_qs)->toPlainText().isEmpty());
}

void TestMainWindow::windowPlaceIsRememberedBetweenStarts()
{
    QTemporaryDir settings;
    // The INI files of the user scope go to a temporary folder for this process, so the case never
    // reads or writes the real placement.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    const QRect moved(40, 30, 700, 500);
    QSize made;
    {
        // A first start keeps the size the window is made with.
        MainWindowFixture f;
        made = f.w().size();
        // With nothing saved yet, restoring leaves the size the window was made with.
        restoreWindowPlacement(f.w());
        QCOMPARE(f.w().size(), made);
        f.w().setGeometry(moved);
        saveWindowPlacement(f.w());
    }
    {
        MainWindowFixture f;
        restoreWindowPlacement(f.w());
        QCOMPARE(f.w().geometry(), moved);
        // Maximising and the restore below reach the window system asynchronously, hence the QTRY
        // checks.
        f.w().showMaximized();
        QTRY_VERIFY(f.w().isMaximized());
        saveWindowPlacement(f.w());
    }
    {
        // Maximised again, and back to the place it had before.
        MainWindowFixture f;
        restoreWindowPlacement(f.w());
        QTRY_VERIFY(f.w().isMaximized());
        // Leaving the maximised state returns the window to the geometry saved before it was
        // maximised.
        f.w().showNormal();
        QTRY_COMPARE(f.w().geometry(), moved);
    }
    // A damaged setting leaves the window as it is made.
    QSettings(QSettings::IniFormat, QSettings::UserScope, u"memorybook"_qs, u"memorybook"_qs)
        .setValue(u"window/geometry"_qs, QByteArray("not a geometry"));
    // A fresh window restores from the damaged value and keeps its made size, not maximised.
    MainWindowFixture f;
    restoreWindowPlacement(f.w());
    QCOMPARE(f.w().size(), made);
    QVERIFY(!f.w().isMaximized());
}

// QTEST_MAIN makes the application and runs the slots. The moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
