#include "gui/shell/MDIForm1.h"

#include "gui/shell/Artwork.h"
#include "gui/platform/KeyState.h"
#include "gui/shell/Initialise.h"
#include "core/shell/Ticker.h"
#include "gui/shell/frmIntro.h"
#include "core/common/UiText.h"
#include "core/storage/BookSession.h"
#include "gui/intro/Form1.h"
#include "gui/views/AttachmentController.h"
#include "gui/views/Form2.h"
#include "gui/views/Form3.h"
#include "gui/views/Form4.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/views/Form5.h"
#include "gui/views/RecordView.h"
#include "core/common/Twips.h"
#include "gui/text/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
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

struct ButtonDef {
    const char16_t* key;
    const char16_t* caption;
    int image; // 1-based index into the image list
};

// Order, keys, captions and images of Toolbar1.
constexpr ButtonDef kButtons[] = {
    {u"add", u"增加", 9},   {u"modify", u"修改", 10}, {u"del", u"删除", 11},   {u"undo", u"取消", 3},
    {u"ok", u"确定", 2},    {u"first", u"第一个", 6}, {u"pre", u"上一个", 4},  {u"next", u"下一个", 5},
    {u"last", u"最后", 1},  {u"sing", u"音频", 7},    {u"vidio", u"视频", 8},  {u"stop", u"停止播放", 12},
};

using ui::kTitleError;

} // namespace

MDIForm1::MDIForm1(BookSession& session, Services services, QWidget* parent)
    : QMainWindow(parent), m_session(&session), m_paths(session.paths()), m_services(services), m_ticker(std::make_unique<Ticker>()),
      m_endProgram([] { QApplication::exit(0); })
{
    setObjectName(QStringLiteral("MDIForm1"));
    // The desktop adds the program's name ("同学录") after the title.
    setWindowTitle(QStringLiteral("毕业纪念册"));
    // Child windows take their icon from here.
    setWindowIcon(programIcon());

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(QBrush(backgroundPicture()));
    // Closing a child window returns to the one the user was in before it, not to the oldest one.
    m_mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MDIForm1::onSubWindowActivated);

    buildMenus();
    buildToolbar();
    buildQueryBar();
    buildStatusBar();

    // Client area 11880 x 8310 twips.
    resize(twipsToPixels(11880), twipsToPixels(8310) + menuBar()->sizeHint().height());
}

MDIForm1::~MDIForm1()
{
    // Child windows are torn down after this object: they must not call back into it.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    if (m_picker)
        disconnect(m_picker, nullptr, this, nullptr);
    // The player window lets go of the player while both still exist
    closePlayer();
    // The sample's window uses this window's services.
    delete m_sampleWindow.data();
    // The copy of the sample goes once nothing reads it any more.
    if (m_sampleCopy) {
        closeAllConnections();
        // The directory's photo worker opens connections through the session: it goes first.
        delete m_directory.data();
        m_sampleSession.reset();
    }
}

void MDIForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    auto menu = [&](QAction*& member, const char* name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        member = m->menuAction();
        member->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [&](QMenu* m, QAction*& member, const char* name, const QString& caption, void (MDIForm1::*handler)()) {
        member = m->addAction(caption);
        member->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(member, &QAction::triggered, this, handler);
    };

    QMenu* file = menu(mnufile, "mnufile", QStringLiteral("文件(&F)"));
    item(file, mnuschool, "mnuschool", QStringLiteral("学校班级简介"), &MDIForm1::mnuschool_Click);
    item(file, mnuteacher, "mnuteacher", QStringLiteral("教师资料"), &MDIForm1::mnuteacher_Click);
    item(file, mnustudent, "mnustudent", QStringLiteral("学生资料"), &MDIForm1::mnustudent_Click);
    item(file, mnusign, "mnusign", QStringLiteral("校园一角"), &MDIForm1::mnusign_Click);

    QMenu* edit = menu(mnuedit, "mnuedit", QStringLiteral("编辑(&E)"));
    item(edit, mnuadd, "mnuadd", QStringLiteral("添加"), &MDIForm1::mnuadd_Click);
    item(edit, mnurepair, "mnurepair", QStringLiteral("修改"), &MDIForm1::mnurepair_Click);
    item(edit, mnuok, "mnuok", QStringLiteral("确定"), &MDIForm1::mnuok_Click);
    item(edit, mnuundo, "mnuundo", QStringLiteral("取消"), &MDIForm1::mnuundo_Click);
    mnuy1 = edit->addSeparator();
    mnuy1->setObjectName(QStringLiteral("mnuy1"));
    item(edit, mnudel, "mnudel", QStringLiteral("删除"), &MDIForm1::mnudel_Click);

    QMenu* record = menu(mnurecord, "mnurecord", QStringLiteral("记录(&R)"));
    item(record, mnufirst, "mnufirst", QStringLiteral("第一个"), &MDIForm1::mnufirst_Click);
    item(record, mnupre, "mnupre", QStringLiteral("上一个"), &MDIForm1::mnupre_Click);
    item(record, mnunext, "mnunext", QStringLiteral("下一个"), &MDIForm1::mnunext_Click);
    item(record, mnulast, "mnulast", QStringLiteral("最后一个"), &MDIForm1::mnulast_Click);

    QMenu* media = menu(mnumedia, "mnumedia", QStringLiteral("多媒体(&M)"));
    item(media, mnuvidio, "mnuvidio", QStringLiteral("音频播放"), &MDIForm1::mnuvidio_Click);
    item(media, mnutv, "mnutv", QStringLiteral("视频播放"), &MDIForm1::mnutv_Click);

    QMenu* system = menu(mnusystem, "mnusystem", QStringLiteral("系统维护(&S)"));
    item(system, mnuremove, "mnuremove", QStringLiteral("初始化"), &MDIForm1::mnuremove_Click);

    QMenu* options = menu(mnusel, "mnusel", QStringLiteral("选项"));
    item(options, mnutool, "mnutool", QStringLiteral("工具栏"), &MDIForm1::mnutool_Click);
    item(options, mnuqu, "mnuqu", QStringLiteral("查询栏"), &MDIForm1::mnuqu_Click);
    mnutool->setCheckable(true);
    mnuqu->setCheckable(true);
    // The handlers own the check marks: a click must not toggle them by itself.
    for (QAction* a : {mnutool, mnuqu})
        a->setChecked(false);

    buildToolsMenu(menu(toolsMenu, "toolsMenu", QStringLiteral("工具(&T)")));

    QMenu* help = menu(mnuhelp, "mnuhelp", QStringLiteral("帮助(&H)"));
    item(help, mnuabout, "mnuabout", QStringLiteral("关于"), &MDIForm1::mnuabout_Click);
    item(help, mnujiao, "mnujiao", QStringLiteral("用户手册"), &MDIForm1::mnujiao_Click);
}

void MDIForm1::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setFixedHeight(twipsToPixels(705));
    addToolBar(Qt::TopToolBarArea, Toolbar1);

    const QList<QIcon> images = toolbarImages();
    for (const ButtonDef& def : kButtons) {
        const QString key = QString::fromUtf16(def.key);
        QAction* button = Toolbar1->addAction(images.value(def.image - 1), QString::fromUtf16(def.caption));
        button->setObjectName(key);
        button->setData(key);
        m_buttons.insert(key, button);
        if (QWidget* w = Toolbar1->widgetForAction(button))
            w->setFixedSize(twipsToPixels(825), twipsToPixels(615));
        connect(button, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
    Toolbar1->hide();
}

void MDIForm1::buildQueryBar()
{
    Toolbar2 = new QToolBar(this);
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    Toolbar2->setMovable(false);
    Toolbar2->setFloatable(false);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, Toolbar2);

    // The bar is a plain container: its controls sit at fixed places.
    auto* strip = new QWidget(Toolbar2);
    strip->setObjectName(QStringLiteral("queryStrip"));
    strip->setFixedSize(twipsToPixels(11880), twipsToPixels(615));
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
    auto button = [&](QPushButton*& member, const char* name, const QString& caption, int left, int width,
                      void (MDIForm1::*handler)()) {
        member = new QPushButton(caption, strip);
        member->setObjectName(QString::fromLatin1(name));
        member->setGeometry(twipsToPixels(left), twipsToPixels(120), twipsToPixels(width), twipsToPixels(375));
        connect(member, &QPushButton::clicked, this, handler);
    };
    button(Command1, "Command1", QStringLiteral("查询"), 7800, 615, &MDIForm1::Command1_Click);
    button(Command2, "Command2", QStringLiteral("重置"), 8640, 615, &MDIForm1::Command2_Click);
    button(Command3, "Command3", QStringLiteral("全部记录"), 9480, 1095, &MDIForm1::Command3_Click);
    Toolbar2->hide();
}

void MDIForm1::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(qMax(twipsToPixels(255), 20));
    setStatusBar(StatusBar1);
    const QFont panelFont(QStringLiteral("楷体_GB2312"), 9);
    const int widths[] = {1000, 3000, 4500, 1440, 1440, 1440};
    for (int i = 0; i < 6; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("panel%1").arg(i + 1));
        panel->setFont(panelFont);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFixedWidth(twipsToPixels(widths[i]));
        StatusBar1->addWidget(panel);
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
    mnuundo->setEnabled(false);
    mnuok->setEnabled(false);
    toolbarButton(QStringLiteral("undo"))->setEnabled(false);
    toolbarButton(QStringLiteral("ok"))->setEnabled(false);
    if (isSample())
        applySampleLimits();
    Timer1->start();
    Timer2->start();
    return true;
}

QAction* MDIForm1::toolbarButton(const QString& key) const
{
    return m_buttons.value(key);
}

void MDIForm1::Toolbar1_ButtonClick(const QString& key)
{
    // A disabled button cannot be clicked; a call for one does nothing either.
    if (QAction* button = toolbarButton(key); button && !button->isEnabled())
        return;
    if (key == u"add")
        mnuadd_Click();
    else if (key == u"modify")
        mnurepair_Click();
    else if (key == u"del")
        mnudel_Click();
    else if (key == u"undo")
        mnuundo_Click();
    else if (key == u"ok")
        mnuok_Click();
    else if (key == u"first")
        mnufirst_Click();
    else if (key == u"pre")
        mnupre_Click();
    else if (key == u"next")
        mnunext_Click();
    else if (key == u"last")
        mnulast_Click();
    else if (key == u"sing")
        mnuvidio_Click();
    else if (key == u"vidio")
        mnutv_Click();
    else if (key == u"stop")
        closePlayer();
}

void MDIForm1::mnutool_Click()
{
    const bool show = !Toolbar1->isVisible();
    Toolbar1->setVisible(show);
    mnutool->setChecked(show);
}

void MDIForm1::mnuqu_Click()
{
    const bool show = !Toolbar2->isVisible();
    Toolbar2->setVisible(show);
    mnuqu->setChecked(show);
}

QString MDIForm1::sharedFolder() const
{
    return m_services.sharedFolder.isEmpty() ? m_paths.folder() : m_services.sharedFolder;
}

void MDIForm1::mnujiao_Click()
{
    (void)m_services.shell.openDocument(AppPaths(sharedFolder()).manual());
}

// ---------------------------------------------------------------- child windows and record views

QMdiSubWindow* MDIForm1::addChild(QWidget* child, Qt::WindowFlags flags)
{
    // The form's own size is its client area: the sub-window would otherwise shrink it to its (empty) size hint.
    const QSize client = child->size();
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(child, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (qobject_cast<RecordView*>(child))
        sub->installEventFilter(this);
    const QMargins frame = sub->contentsMargins();
    sub->resize(client.grownBy(QMargins(frame.left(), frame.top(), frame.right(), frame.bottom())));
    return sub;
}

void MDIForm1::keepInside(QMdiSubWindow* sub) const
{
    // The area places a new window where it overlaps least, which can be partly past its right or bottom edge.
    const QRect area = m_mdiArea->viewport()->rect();
    QRect g = sub->geometry();
    g.moveLeft(qMax(0, qMin(g.left(), area.width() - g.width())));
    g.moveTop(qMax(0, qMin(g.top(), area.height() - g.height())));
    sub->move(g.topLeft());
}

QMdiSubWindow* MDIForm1::showChild(QWidget* child)
{
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* w : m_mdiArea->subWindowList()) {
        if (w->widget() == child)
            sub = w;
    }
    if (!sub)
        sub = addChild(child);
    const bool placing = !sub->isVisible();
    sub->show();
    if (placing)
        keepInside(sub);
    child->show();
    m_mdiArea->setActiveSubWindow(sub);
    sub->raise();
    return sub;
}

RecordView* MDIForm1::view(RecordKind kind) const
{
    return m_views.value(kind).data();
}

RecordView* MDIForm1::currentView() const
{
    return view(m_state.recordKind);
}

RecordView* MDIForm1::personView() const
{
    const RecordKind kind = m_state.recordKind;
    if (kind != RecordKind::Teacher && kind != RecordKind::Classmate)
        return nullptr;
    return view(kind);
}

RecordView* MDIForm1::ensureView(RecordKind kind)
{
    if (RecordView* existing = view(kind))
        return existing;
    RecordView* created = nullptr;
    switch (kind) {
    case RecordKind::Teacher:
        created = new Form2(m_state);
        break;
    case RecordKind::Classmate:
        created = new Form3(m_state);
        break;
    case RecordKind::Campus:
        created = new Form4(m_state);
        break;
    case RecordKind::None:
        return nullptr;
    }
    m_views.insert(kind, created);
    connect(created, &RecordView::addPhotoRequested, this, [this, created] { showPhotoPicker(created); });
    // The voice and video fields of the teacher and classmate views
    if (kind == RecordKind::Teacher || kind == RecordKind::Classmate)
        new AttachmentController(created, m_paths, m_services.prompt, m_services.dialogs);
    return created;
}

void MDIForm1::openView(RecordKind kind)
{
    m_state.recordKind = kind;
    const bool createdNow = view(kind) == nullptr;
    RecordView* v = ensureView(kind);
    const Status opened = v->openRecords(*m_session);
    if (!opened && kind != RecordKind::Campus) {
        m_services.prompt.message(QStringLiteral("无法打开数据库：%1").arg(text::describe(opened)), kTitleError,
                                  Prompt::Icon::Critical);
        if (createdNow)
            delete v;
        return;
    }
    if (kind == RecordKind::Campus)
        v->moveRecord(NavStep::First, m_services.prompt);
    showChild(v);
}

void MDIForm1::mnuteacher_Click()
{
    openView(RecordKind::Teacher);
}

void MDIForm1::mnustudent_Click()
{
    openView(RecordKind::Classmate);
}

void MDIForm1::mnusign_Click()
{
    openView(RecordKind::Campus);
}

void MDIForm1::closeEvent(QCloseEvent* event)
{
    for (const QPointer<RecordView>& v : std::as_const(m_views)) {
        if (v && !settlePendingEdit(v)) {
            event->ignore();
            return;
        }
    }
    if (m_sampleWindow)
        m_sampleWindow->close();
    event->accept();
}

bool MDIForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        auto* sub = qobject_cast<QMdiSubWindow*>(watched);
        auto* v = sub ? qobject_cast<RecordView*>(sub->widget()) : nullptr;
        if (v && !settlePendingEdit(v)) {
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MDIForm1::onSubWindowActivated(QMdiSubWindow* window)
{
    if (!window)
        return;
    if (auto* v = qobject_cast<RecordView*>(window->widget()))
        v->Form_Activate();
}

} // namespace mb

namespace mb {

// ---------------------------------------------------------------- status-bar ticker

void MDIForm1::Timer1_Timer()
{
    panels[2]->setText(m_ticker->mottoForTick());
}

void MDIForm1::Timer2_Timer()
{
    panels[1]->setText(m_ticker->contactForTick());
}

// ---------------------------------------------------------------- about, initialise

void MDIForm1::mnuabout_Click()
{
    if (m_about) {
        showChild(m_about);
        return;
    }
    m_about = new frmIntro;
    addChild(m_about, Qt::FramelessWindowHint | Qt::SubWindow);
    showChild(m_about);
}

void MDIForm1::showPhotoPicker(RecordView* owner)
{
    if (!m_picker) {
        m_picker = new Form5(m_state);
        // Closing the picker returns to the view it works for, which makes that view's kind current again: the
        // next confirm then saves the record the photo was picked for.
        connect(m_picker, &QObject::destroyed, this, [this] {
            if (RecordView* v = m_pickerOwner.data())
                showChild(v);
        });
    }
    m_pickerOwner = owner;
    m_picker->setOwner(owner);
    showChild(m_picker);
}

Form5* MDIForm1::photoPicker() const
{
    return m_picker.data();
}

void MDIForm1::mnuschool_Click()
{
    // One editor at a time: showing it again brings the open one to the front with its text.
    if (!m_school) {
        m_school = new Form1(m_paths.folder(), m_services.prompt, m_services.dialogs);
        if (isSample())
            m_school->showReadOnly();
    }
    m_school->showIn(*m_mdiArea);
}

Form1* MDIForm1::schoolEditor() const
{
    return m_school.data();
}

void MDIForm1::closeAllConnections()
{
    for (const QPointer<RecordView>& v : std::as_const(m_views)) {
        if (v)
            v->closeRecords();
    }
}

void MDIForm1::mnuremove_Click()
{
    if (isSample())
        return;
    // The command tells the user itself what it could not remove.
    (void)initialiseSystem(
        m_services.prompt, m_paths,
        [this] {
            // The book is about to go and the program ends after it: the session lets it go for good.
            closeAllConnections();
            m_session->close();
        },
        [this] {
            // Every window goes and no further handler runs.
            Timer1->stop();
            Timer2->stop();
            m_mdiArea->closeAllSubWindows();
            m_endProgram();
        });
}

} // namespace mb
