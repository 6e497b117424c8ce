#include "gui/shell/MDIForm1.h"

#include "core/common/Twips.h"
#include "core/common/UiText.h"
#include "gui/platform/Fonts.h"
#include "gui/shell/Initialise.h"
#include "gui/text/Messages.h"
#include "core/shell/Ticker.h"
#include "core/storage/BookSession.h"
#include "gui/commands/EditController.h"
#include "gui/commands/EditState.h"
#include "gui/commands/MediaController.h"
#include "gui/commands/NavigationController.h"
#include "gui/commands/ToolsController.h"
#include "gui/commands/ViewsController.h"
#include "gui/intro/Form1.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/platform/Accessibility.h"
#include "gui/platform/KeyState.h"
#include "gui/shell/Artwork.h"
#include "gui/views/Form5.h"
#include "gui/views/Form6.h"
#include "gui/views/RecordView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace mb {

namespace {

// Keeps a child as large as its parent; for a widget placed over a parent's own layout.
class FillParent : public QObject {
public:
    FillParent(QWidget* child, QWidget* parent) : QObject(parent), m_child(child) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_child->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* m_child;
};

} // namespace

using ui::kTitleError;

MDIForm1::MDIForm1(BookSession& session, Services services, QWidget* parent)
    : QMainWindow(parent), m_session(&session), m_paths(session.paths()), m_services(services),
      m_ticker(std::make_unique<Ticker>()), m_endProgram([] { QApplication::exit(0); })
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("毕业纪念册"));
    // Child windows take their icon from here.
    setWindowIcon(programIcon());

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(QBrush(backgroundPicture()));
    // Closing a child window returns to the one the user was in before it, not to the oldest one.
    m_mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(m_mdiArea);

    const CommandContext context{this, *m_session, m_paths, m_state, m_services.prompt, m_services.dialogs,
                                 m_services.sample};
    m_editState = new EditState(this);
    m_views = new ViewsController(context, m_mdiArea, this);
    m_edit = new EditController(context, *m_views, *m_editState, this);
    m_navigation = new NavigationController(context, *m_views, this);
    m_media = new MediaController(context, *m_views, m_services.player, this);
    m_tools = new ToolsController(context, m_services, *m_views, *m_edit, this);
    // Once the book is wiped the program ends as it is: an edit has nothing left to be saved into.
    m_views->setCloseGuard([this](RecordView* v) { return m_ending || m_edit->settlePendingEdit(v); });
    m_edit->setRecordsChanged([this] { m_tools->refreshDirectory(); });
    m_tools->setProgramEnder([this] {
        // Every window goes, no question is asked and no further handler runs.
        m_ending = true;
        Timer1->stop();
        Timer2->stop();
        m_mdiArea->closeAllSubWindows();
        m_endProgram();
    });
    connect(m_editState, &EditState::changed, this, &MDIForm1::updateActions);

    buildMenus();
    buildToolbar();
    buildQueryBar();
    buildStatusBar();
    updateActions();

    // Client area 11880 x 8310 twips.
    resize(twipsToPixels(11880), twipsToPixels(8310) + menuBar()->sizeHint().height());
}

MDIForm1::~MDIForm1()
{
    // Child windows are torn down after this object: they must not call back into it.
    m_views->detach();
    disconnect(m_editState, nullptr, this, nullptr);
    // The player window lets go of the player while both still exist
    m_media->closePlayer();
    // The sample's window uses this window's services.
    delete m_tools->sampleWindow();
    // The copy of the sample goes once nothing reads it any more.
    if (m_sampleCopy) {
        closeAllConnections();
        // The directory's photo worker opens connections through the session: it goes first.
        delete m_tools->directoryWindow();
        m_sampleSession.reset();
    }
}

void MDIForm1::keepSampleCopy(std::unique_ptr<QTemporaryDir> copy, std::unique_ptr<BookSession> session)
{
    m_sampleCopy = std::move(copy);
    m_sampleSession = std::move(session);
}

void MDIForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    auto menu = [&](QAction*& member, const char* name, const QString& caption, const QList<QAction*>& items) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        member = m->menuAction();
        member->setObjectName(QString::fromLatin1(name));
        m->addActions(items);
        return m;
    };

    mnuschool = m_views->mnuschool;
    mnuteacher = m_views->mnuteacher;
    mnustudent = m_views->mnustudent;
    mnusign = m_views->mnusign;
    menu(mnufile, "mnufile", QStringLiteral("文件(&F)"), {mnuschool, mnuteacher, mnustudent, mnusign});

    mnuadd = m_edit->mnuadd;
    mnurepair = m_edit->mnurepair;
    mnuok = m_edit->mnuok;
    mnuundo = m_edit->mnuundo;
    mnudel = m_edit->mnudel;
    QMenu* edit = menu(mnuedit, "mnuedit", QStringLiteral("编辑(&E)"), {mnuadd, mnurepair, mnuok, mnuundo});
    mnuy1 = edit->addSeparator();
    mnuy1->setObjectName(QStringLiteral("mnuy1"));
    edit->addAction(mnudel);

    mnufirst = m_navigation->mnufirst;
    mnupre = m_navigation->mnupre;
    mnunext = m_navigation->mnunext;
    mnulast = m_navigation->mnulast;
    menu(mnurecord, "mnurecord", QStringLiteral("记录(&R)"), {mnufirst, mnupre, mnunext, mnulast});

    mnuvidio = m_media->mnuvidio;
    mnutv = m_media->mnutv;
    menu(mnumedia, "mnumedia", QStringLiteral("多媒体(&M)"), {mnuvidio, mnutv});

    mnuremove = m_tools->mnuremove;
    menu(mnusystem, "mnusystem", QStringLiteral("系统维护(&S)"), {mnuremove});

    // The bars' toggles: their check marks follow the bars, so a click must not toggle them by itself.
    auto barToggle = [this](QAction*& member, const char* name, const QString& caption,
                            QToolBar* MDIForm1::*toolbar) {
        member = new QAction(caption, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setCheckable(true);
        QAction* toggle = member;
        connect(toggle, &QAction::triggered, this, [this, toggle, toolbar] {
            const bool show = !(this->*toolbar)->isVisible();
            (this->*toolbar)->setVisible(show);
            toggle->setChecked(show);
        });
    };
    barToggle(mnutool, "mnutool", QStringLiteral("工具栏"), &MDIForm1::Toolbar1);
    barToggle(mnuqu, "mnuqu", QStringLiteral("查询栏"), &MDIForm1::Toolbar2);
    menu(mnusel, "mnusel", QStringLiteral("选项"), {mnutool, mnuqu});

    m_tools->fillToolsMenu(menu(toolsMenu, "toolsMenu", QStringLiteral("工具(&T)"), {}));
    bar->setCornerWidget(m_tools->pagesWaitingNotice(), Qt::TopRightCorner);

    mnuabout = m_views->mnuabout;
    mnujiao = m_tools->mnujiao;
    menu(mnuhelp, "mnuhelp", QStringLiteral("帮助(&H)"), {mnuabout, mnujiao});

    m_actions.add = mnuadd;
    m_actions.modify = mnurepair;
    m_actions.del = mnudel;
    m_actions.undo = mnuundo;
    m_actions.ok = mnuok;
    m_actions.changeTheBook = {mnuremove, m_tools->actionImportRoster, m_tools->actionRestore,
                               m_tools->actionChangePassword, m_tools->actionOpenSample,
                               m_tools->actionInvitePages, m_tools->actionGatherPages};
    // Every other command of the controllers, and the bars' toggles: a new command is always available unless it
    // joins one of the groups above.
    const QList<QAction*> grouped =
        QList<QAction*>{mnuadd, mnurepair, mnudel, mnuundo, mnuok} + m_actions.changeTheBook;
    for (QObject* controller : std::initializer_list<QObject*>{m_views, m_edit, m_navigation, m_media, m_tools}) {
        for (QAction* a : controller->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            if (!grouped.contains(a))
                m_actions.always << a;
        }
    }
    m_actions.always << mnutool << mnuqu;
}

void MDIForm1::updateActions()
{
    updateActionStates(m_actions, *m_editState, isSample());
}

void MDIForm1::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(24, 24));
    // Its buttons are of a fixed size: their captions keep the forms' font.
    useFormFont(Toolbar1);
    Toolbar1->setFixedHeight(twipsToPixels(705));
    addToolBar(Qt::TopToolBarArea, Toolbar1);

    struct Button {
        const char16_t* key;
        const char16_t* caption;
        int image; // 1-based index into the image list
        QAction* command;
    };
    // Order, keys, captions and images of Toolbar1; each button is its menu item's action.
    const Button buttons[] = {
        {u"add", u"增加", 9, mnuadd},          {u"modify", u"修改", 10, mnurepair},  {u"del", u"删除", 11, mnudel},
        {u"undo", u"取消", 3, mnuundo},        {u"ok", u"确定", 2, mnuok},          {u"first", u"第一个", 6, mnufirst},
        {u"pre", u"上一个", 4, mnupre},        {u"next", u"下一个", 5, mnunext},    {u"last", u"最后", 1, mnulast},
        {u"sing", u"音频", 7, mnuvidio},       {u"vidio", u"视频", 8, mnutv},       {u"stop", u"停止播放", 12, m_media->stop},
    };
    const QList<QIcon> images = toolbarImages();
    for (const Button& def : buttons) {
        const QString key = QString::fromUtf16(def.key);
        const QString caption = QString::fromUtf16(def.caption);
        QAction* command = def.command;
        command->setIcon(images.value(def.image - 1));
        // The menus show their items without the toolbar's pictures.
        command->setIconVisibleInMenu(false);
        // The button's own caption where it differs from the menu item's ("增加" for "添加").
        command->setIconText(caption);
        command->setToolTip(caption);
        command->setData(key);
        Toolbar1->addAction(command);
        m_buttons.insert(key, command);
        if (QWidget* w = Toolbar1->widgetForAction(command)) {
            w->setObjectName(key);
            w->setFixedSize(twipsToPixels(825), twipsToPixels(615));
        }
    }
    Toolbar1->hide();
}

void MDIForm1::buildQueryBar()
{
    Toolbar2 = new QToolBar(this);
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    Toolbar2->setMovable(false);
    Toolbar2->setFloatable(false);
    // As high as its strip of controls: no margins of a tool bar around it.
    Toolbar2->setFixedHeight(twipsToPixels(615));
    Toolbar2->setContentsMargins(0, 0, 0, 0);
    Toolbar2->layout()->setContentsMargins(0, 0, 0, 0);
    Toolbar2->layout()->setSpacing(0);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, Toolbar2);

    // The bar is a plain container: its controls sit at fixed places.
    auto* strip = new QWidget(Toolbar2);
    strip->setObjectName(QStringLiteral("queryStrip"));
    strip->setFixedSize(twipsToPixels(11880), twipsToPixels(615));
    useFormFont(strip);
    Toolbar2->addWidget(strip);

    struct LabelDef {
        int index;
        const char16_t* caption;
        int left;
        int width;
    };
    const LabelDef labels[] = {{0, u"姓名：", 0, 615},      {4, u"生日：", 1440, 615}, {1, u"QQ/ICQ：", 3000, 735},
                                {2, u"电话：", 4680, 615},   {3, u"手机：", 6240, 615}};
    Text1 = QList<QLabel*>(5, nullptr);
    for (const LabelDef& l : labels) {
        auto* label = new QLabel(QString::fromUtf16(l.caption), strip);
        label->setObjectName(QStringLiteral("Text1_%1").arg(l.index));
        label->setGeometry(twipsToPixels(l.left), twipsToPixels(240), twipsToPixels(l.width), twipsToPixels(270));
        Text1[l.index] = label;
    }
    fitCaptions(strip);
    auto box = [&](QLineEdit*& member, const char* name, int left) {
        member = new QLineEdit(strip);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(twipsToPixels(left), twipsToPixels(225), twipsToPixels(left == 600 ? 735 : 855),
                            twipsToPixels(270));
    };
    box(Text2, "Text2", 600);
    box(Text3, "Text3", 2040);
    box(Text4, "Text4", 3720);
    box(Text5, "Text5", 5280);
    box(Text6, "Text6", 6840);
    // Each box is read with the caption to its left.
    labelControl(Text1[0], Text2);
    labelControl(Text1[4], Text3);
    labelControl(Text1[1], Text4);
    labelControl(Text1[2], Text5);
    labelControl(Text1[3], Text6);
    auto button = [&](QPushButton*& member, const char* name, const QString& caption, int left, int width) {
        member = new QPushButton(caption, strip);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(twipsToPixels(left), twipsToPixels(120), twipsToPixels(width), twipsToPixels(375));
    };
    button(Command1, "Command1", QStringLiteral("查询"), 7800, 615);
    button(Command2, "Command2", QStringLiteral("重置"), 8640, 615);
    button(Command3, "Command3", QStringLiteral("全部记录"), 9480, 1095);
    connect(Command1, &QPushButton::clicked, this, &MDIForm1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, [this] {
        for (QLineEdit* field : {Text2, Text3, Text4, Text5, Text6})
            field->setText(QString());
    });
    connect(Command3, &QPushButton::clicked, m_navigation, &NavigationController::showAllRecords);
    Toolbar2->hide();
}

void MDIForm1::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(twipsToPixels(255));
    setStatusBar(StatusBar1);
    // The bar's own layout keeps a strip above its widgets that a bar this low cannot spare: the panels sit in a
    // row of their own that fills the bar.
    auto* row = new QWidget(StatusBar1);
    row->setObjectName(QStringLiteral("panelRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    StatusBar1->installEventFilter(new FillParent(row, StatusBar1));
    const QFont panelFont = formFont(QStringLiteral("楷体_GB2312"), 9);
    const int widths[] = {1000, 3000, 4500, 1440, 1440, 1440};
    for (int i = 0; i < 6; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("panel%1").arg(i + 1));
        panel->setFont(panelFont);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setMargin(0);
        if (i == 2) {
            // The six panels are wider together than the window: the motto's panel gives up what the window
            // lacks, so that every panel stays in view; its tool tip holds the whole motto.
            panel->setMinimumWidth(0);
            panel->setMaximumWidth(twipsToPixels(widths[i]));
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            rowLayout->addWidget(panel, 1);
        } else {
            panel->setFixedWidth(twipsToPixels(widths[i]));
            rowLayout->addWidget(panel);
        }
        panels << panel;
    }
    panels[0]->setText(Ticker::studioName());
    panels[1]->setText(Ticker::initialContactText());
    refreshClockPanels();

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MDIForm1::refreshClockPanels);
    m_clock->start();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(Ticker::kMottoInterval);
    connect(Timer1, &QTimer::timeout, this, &MDIForm1::Timer1_Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(Ticker::kContactInterval);
    connect(Timer2, &QTimer::timeout, this, &MDIForm1::Timer2_Timer);
}

void MDIForm1::refreshClockPanels()
{
    const QDateTime now = QDateTime::currentDateTime();
    panels[3]->setText(now.date().toString(QStringLiteral("yyyy-M-d")));
    panels[4]->setText(now.time().toString(QStringLiteral("H:mm")));
    panels[5]->setText(numLockText());
}

bool MDIForm1::MDIForm_Load()
{
    if (!finishInitialisation(m_services.prompt, m_paths))
        return false;
    if (Status s = m_session->open(); !s) {
        m_services.prompt.message(QStringLiteral("无法建立同学录的数据文件，程序将退出。\n%1").arg(text::describe(s)),
                                  kTitleError, Prompt::Icon::Critical);
        return false;
    }
    updateActions();
    if (isSample()) {
        setWindowTitle(QStringLiteral("示例纪念册（只读）"));
        showSampleNotice();
    }
    Timer1->start();
    Timer2->start();
    return true;
}

void MDIForm1::showSampleNotice()
{
    // Said in the window itself, where a reader looks, not only in its title.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("sampleNotice"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->toggleViewAction()->setVisible(false);
    auto* notice = new QLabel(QStringLiteral("这是示例纪念册，只能翻看，不能修改。关掉这个窗口就回到你自己的纪念册。"), bar);
    notice->setObjectName(QStringLiteral("sampleNoticeText"));
    notice->setContentsMargins(8, 2, 8, 2);
    bar->addWidget(notice);
    addToolBar(Qt::TopToolBarArea, bar);
}

void MDIForm1::closeEvent(QCloseEvent* event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    for (RecordView* v : m_views->openViews()) {
        if (!m_edit->settlePendingEdit(v)) {
            event->ignore();
            return;
        }
    }
    if (Form1* editor = schoolEditor(); editor && !editor->settleUnsavedText()) {
        event->ignore();
        return;
    }
    if (MDIForm1* sample = m_tools->sampleWindow())
        sample->close();
    event->accept();
}

RecordView* MDIForm1::view(RecordKind kind) const
{
    return m_views->view(kind);
}

Form5* MDIForm1::photoPicker() const
{
    return m_views->photoPicker();
}

Form1* MDIForm1::schoolEditor() const
{
    return m_views->schoolEditor();
}

Form6* MDIForm1::playerWindow() const
{
    return m_media->playerWindow();
}

DirectoryWindow* MDIForm1::directoryWindow() const
{
    return m_tools->directoryWindow();
}

MDIForm1* MDIForm1::sampleWindow() const
{
    return m_tools->sampleWindow();
}

void MDIForm1::closeAllConnections()
{
    m_views->closeAllConnections();
}

// ---------------------------------------------------------------- entry points

void MDIForm1::Toolbar1_ButtonClick(const QString& key)
{
    // A disabled button cannot be clicked; a call for one does nothing either.
    if (QAction* button = toolbarButton(key); button && button->isEnabled())
        button->trigger();
}

void MDIForm1::mnuteacher_Click()
{
    m_views->openTeachers();
}

void MDIForm1::mnustudent_Click()
{
    m_views->openClassmates();
}

void MDIForm1::mnusign_Click()
{
    m_views->openCampus();
}

void MDIForm1::mnuschool_Click()
{
    m_views->openSchool();
}

void MDIForm1::mnuadd_Click()
{
    m_edit->add();
}

void MDIForm1::mnurepair_Click()
{
    m_edit->modify();
}

void MDIForm1::mnunext_Click()
{
    m_navigation->next();
}

void MDIForm1::mnuvidio_Click()
{
    m_media->playVoice();
}

void MDIForm1::Command1_Click()
{
    m_navigation->search({Text2->text(), Text3->text(), Text4->text(), Text5->text(), Text6->text()});
}

void MDIForm1::openDirectory()
{
    m_tools->openDirectory();
}

// ---------------------------------------------------------------- status-bar ticker

void MDIForm1::Timer1_Timer()
{
    panels[2]->setText(m_ticker->mottoForTick());
    panels[2]->setToolTip(panels[2]->text());
}

void MDIForm1::Timer2_Timer()
{
    panels[1]->setText(m_ticker->contactForTick());
}

} // namespace mb
