#pragma once

#include "gui/commands/CommandContext.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>

class QMdiArea;
class QMdiSubWindow;

namespace mb {

class Form1;
class Form5;
class RecordView;
class frmIntro;

// The child windows of the main window's area: the three record views, the school introduction, the about window
// and the photo picker. Owns the commands that open them.
class ViewsController : public QObject {
    Q_OBJECT
public:
    ViewsController(const CommandContext& context, QMdiArea* area, QObject* parent);

    QAction* mnuschool = nullptr;
    QAction* mnuteacher = nullptr;
    QAction* mnustudent = nullptr;
    QAction* mnusign = nullptr;
    QAction* mnuabout = nullptr;

    // The view the record kind names, or null when it is not open.
    RecordView* view(RecordKind kind) const;
    RecordView* currentView() const;
    // The open view of the current record kind when that kind is teachers or classmates, else null.
    RecordView* personView() const;
    QList<RecordView*> openViews() const;
    // Opens the kind's view on its table (or brings it forward) and makes its kind the current one.
    void openView(RecordKind kind);

    // Adds a child window whose client area is the form's current size.
    QMdiSubWindow* addChild(QWidget* child, Qt::WindowFlags flags = {});
    // Shows the form in its child window (adding one when it has none) and brings it to the front.
    QMdiSubWindow* showChild(QWidget* child);

    // Shows the photo picker for the view's edit, creating it on first use.
    void showPhotoPicker(RecordView* owner);
    Form5* photoPicker() const;
    Form1* schoolEditor() const;
    // Releases every record view's hold on the book (their record sets and preview workers).
    void closeAllConnections();

    // Asked before a record view's window closes; false keeps it open.
    void setCloseGuard(std::function<bool(RecordView*)> guard) { m_closeGuard = std::move(guard); }
    // The window is going: no child window's end reaches back into it.
    void detach();

    void openSchool();
    void openTeachers() { openView(RecordKind::Teacher); }
    void openClassmates() { openView(RecordKind::Classmate); }
    void openCampus() { openView(RecordKind::Campus); }
    void openAbout();

signals:
    void viewCreated(mb::RecordView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RecordView* ensureView(RecordKind kind);
    void keepInside(QMdiSubWindow* sub) const;
    void onSubWindowActivated(QMdiSubWindow* window);

    CommandContext m_context;
    QMdiArea* m_area;
    std::function<bool(RecordView*)> m_closeGuard;
    QMap<RecordKind, QPointer<RecordView>> m_views;
    QPointer<frmIntro> m_about;
    QPointer<Form5> m_picker;
    QPointer<RecordView> m_pickerOwner;
    QPointer<Form1> m_school;
};

} // namespace mb
