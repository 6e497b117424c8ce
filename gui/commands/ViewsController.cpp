#include "gui/commands/ViewsController.h"

#include "core/common/UiText.h"
#include "core/storage/BookSession.h"
#include "gui/commands/NavigationController.h"
#include "gui/intro/Form1.h"
#include "gui/shell/frmIntro.h"
#include "gui/text/EditMessages.h"
#include "gui/views/AttachmentController.h"
#include "gui/views/Form2.h"
#include "gui/views/Form3.h"
#include "gui/views/Form4.h"
#include "gui/views/Form5.h"
#include "gui/views/RecordView.h"

#include <QEvent>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace mb {

ViewsController::ViewsController(const CommandContext& context, QMdiArea* area, QObject* parent)
    : QObject(parent), m_context(context), m_area(area)
{
    mnuschool = makeCommand(this, "mnuschool", QStringLiteral("学校班级简介"), &ViewsController::openSchool);
    mnuteacher = makeCommand(this, "mnuteacher", QStringLiteral("教师资料"), &ViewsController::openTeachers);
    mnustudent = makeCommand(this, "mnustudent", QStringLiteral("学生资料"), &ViewsController::openClassmates);
    mnusign = makeCommand(this, "mnusign", QStringLiteral("校园一角"), &ViewsController::openCampus);
    mnuabout = makeCommand(this, "mnuabout", QStringLiteral("关于"), &ViewsController::openAbout);
    connect(m_area, &QMdiArea::subWindowActivated, this, &ViewsController::onSubWindowActivated);
}

void ViewsController::detach()
{
    disconnect(m_area, nullptr, this, nullptr);
    if (m_picker)
        disconnect(m_picker, nullptr, this, nullptr);
}

QMdiSubWindow* ViewsController::addChild(QWidget* child, Qt::WindowFlags flags)
{
    // The form's own size is its client area: the sub-window would otherwise shrink it to its (empty) size hint.
    const QSize client = child->size();
    QMdiSubWindow* sub = m_area->addSubWindow(child, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (qobject_cast<RecordView*>(child))
        sub->installEventFilter(this);
    const QMargins frame = sub->contentsMargins();
    sub->resize(client.grownBy(QMargins(frame.left(), frame.top(), frame.right(), frame.bottom())));
    return sub;
}

void ViewsController::keepInside(QMdiSubWindow* sub) const
{
    // The area places a new window where it overlaps least, which can be partly past its right or bottom edge.
    const QRect area = m_area->viewport()->rect();
    QRect g = sub->geometry();
    g.moveLeft(qMax(0, qMin(g.left(), area.width() - g.width())));
    g.moveTop(qMax(0, qMin(g.top(), area.height() - g.height())));
    sub->move(g.topLeft());
}

QMdiSubWindow* ViewsController::showChild(QWidget* child)
{
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* w : m_area->subWindowList()) {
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
    m_area->setActiveSubWindow(sub);
    sub->raise();
    // The keyboard follows the window brought to the front: Tab then moves among its fields, not among those of
    // the window that had the focus before (which would come back to the front with them).
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !sub->isAncestorOf(focused)) {
        QWidget* last = child->focusWidget();
        (last && last->isEnabled() && last->isVisible() ? last : child)->setFocus(Qt::OtherFocusReason);
    }
    return sub;
}

RecordView* ViewsController::view(RecordKind kind) const
{
    return m_views.value(kind).data();
}

RecordView* ViewsController::currentView() const
{
    return view(m_context.state.recordKind);
}

RecordView* ViewsController::personView() const
{
    const RecordKind kind = m_context.state.recordKind;
    if (kind != RecordKind::Teacher && kind != RecordKind::Classmate)
        return nullptr;
    return view(kind);
}

QList<RecordView*> ViewsController::openViews() const
{
    QList<RecordView*> open;
    for (const QPointer<RecordView>& v : m_views) {
        if (v)
            open << v.data();
    }
    return open;
}

RecordView* ViewsController::ensureView(RecordKind kind)
{
    if (RecordView* existing = view(kind))
        return existing;
    RecordView* created = nullptr;
    switch (kind) {
    case RecordKind::Teacher:
        created = new Form2(m_context.state);
        break;
    case RecordKind::Classmate:
        created = new Form3(m_context.state);
        break;
    case RecordKind::Campus:
        created = new Form4(m_context.state);
        break;
    case RecordKind::None:
        return nullptr;
    }
    m_views.insert(kind, created);
    connect(created, &RecordView::addPhotoRequested, this, [this, created] { showPhotoPicker(created); });
    // The voice and video fields of the teacher and classmate views
    if (kind == RecordKind::Teacher || kind == RecordKind::Classmate)
        new AttachmentController(created, m_context.paths, m_context.prompt, m_context.dialogs);
    emit viewCreated(created);
    return created;
}

void ViewsController::openView(RecordKind kind)
{
    m_context.state.recordKind = kind;
    const bool createdNow = view(kind) == nullptr;
    RecordView* v = ensureView(kind);
    const Status opened = v->openRecords(m_context.session);
    if (!opened && kind != RecordKind::Campus) {
        m_context.prompt.message(text::cannotOpenRecords(opened), ui::kTitleError, Prompt::Icon::Critical);
        if (createdNow)
            delete v;
        return;
    }
    if (kind == RecordKind::Campus)
        tellMoveOutcome(m_context.prompt, v->moveRecord(NavStep::First));
    showChild(v);
}

bool ViewsController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        auto* sub = qobject_cast<QMdiSubWindow*>(watched);
        auto* v = sub ? qobject_cast<RecordView*>(sub->widget()) : nullptr;
        if (v && m_closeGuard && !m_closeGuard(v)) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ViewsController::onSubWindowActivated(QMdiSubWindow* window)
{
    if (!window)
        return;
    if (auto* v = qobject_cast<RecordView*>(window->widget()))
        v->Form_Activate();
}

void ViewsController::openAbout()
{
    if (m_about) {
        showChild(m_about);
        return;
    }
    m_about = new frmIntro;
    addChild(m_about, Qt::FramelessWindowHint | Qt::SubWindow);
    showChild(m_about);
}

void ViewsController::showPhotoPicker(RecordView* owner)
{
    if (!m_picker) {
        m_picker = new Form5;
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

void ViewsController::openSchool()
{
    // One editor at a time: showing it again brings the open one to the front with its text.
    if (!m_school) {
        m_school = new Form1(m_context.paths.folder(), m_context.prompt, m_context.dialogs);
        if (m_context.sample)
            m_school->showReadOnly();
    }
    m_school->showIn(*m_area);
}

Form5* ViewsController::photoPicker() const
{
    return m_picker.data();
}

Form1* ViewsController::schoolEditor() const
{
    return m_school.data();
}

void ViewsController::closeAllConnections()
{
    for (RecordView* v : openViews())
        v->closeRecords();
}

} // namespace mb
