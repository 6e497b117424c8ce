#pragma once

#include "core/book/BookOutput.h"
#include "core/common/AppState.h"
#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "gui/commands/ActionStates.h"

#include <QHash>
#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QTemporaryDir;
class QTimer;
class QToolBar;

namespace mb {

class BookSession;
class DirectoryWindow;
class EditController;
class EditState;
class Form1;
class Form5;
class Form6;
class MediaController;
class MediaPlayer;
class NavigationController;
class RecordView;
class Ticker;
class ToolsController;
class ViewsController;

// The main window is the frame: menus, the two bars, the status bar and the child-window area. The commands,
// each one action shared by its menu item and toolbar button, live in the controllers it makes.
class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        Prompt& prompt;
        FileDialogs& dialogs;
        Shell& shell;
        // Null makes the window use a Qt Multimedia player of its own
        MediaPlayer* player = nullptr;
        // The printed book's dialog and print preview; null makes the window use Qt's own.
        BookOutput* book = nullptr;
        // Where-to-save and folder dialogs and the password box of the exchange commands; null: Qt's own.
        SaveDialogs* saveDialogs = nullptr;
        PasswordEntry* passwordEntry = nullptr;
        // Where the manual and the sample book are (Installation::sharedFolder); empty: the application folder.
        QString sharedFolder = QString();
        // The window shows the sample book: every command that would change it is switched off.
        bool sample = false;
    };

    // The window works on the session's book; the session outlives it.
    MDIForm1(BookSession& session, Services services, QWidget* parent = nullptr);
    ~MDIForm1() override;

    // Start-up: makes the book on the first start and opens the session. A failure is reported and false
    // returned: the program ends.
    bool MDIForm_Load();

    const AppPaths& paths() const { return m_paths; }
    BookSession& session() const { return *m_session; }
    AppState& state() { return m_state; }
    const EditState& editState() const { return *m_editState; }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    // The view the record kind names, or null when it is not open.
    RecordView* view(RecordKind kind) const;
    // The command that a toolbar button's key names (the same action as its menu item), or null.
    QAction* toolbarButton(const QString& key) const { return m_buttons.value(key); }
    Form5* photoPicker() const;
    // The school introduction editor, or null when it is closed.
    Form1* schoolEditor() const;
    // The player window, or null when there is none
    Form6* playerWindow() const;
    // The class directory, or null when it is closed.
    DirectoryWindow* directoryWindow() const;
    // The sample book's window, or null when it is closed.
    MDIForm1* sampleWindow() const;
    // What ending the program does; tests replace it.
    void setProgramEnder(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }
    // Releases every record view's hold on the book (their record sets and preview workers).
    void closeAllConnections();
    bool isSample() const { return m_services.sample; }
    // The commands of the menu "工具(&T)".
    ToolsController& tools() const { return *m_tools; }
    // The sample book's window keeps its copy of the sample and the session on it, and removes them when it goes.
    void keepSampleCopy(std::unique_ptr<QTemporaryDir> copy, std::unique_ptr<BookSession> session);

    // Menu bar. The commands' actions belong to the controllers; the toolbar shows the same actions.
    QAction* mnufile = nullptr;
    QAction* mnuschool = nullptr;
    QAction* mnuteacher = nullptr;
    QAction* mnustudent = nullptr;
    QAction* mnusign = nullptr;
    QAction* mnuedit = nullptr;
    QAction* mnuadd = nullptr;
    QAction* mnurepair = nullptr;
    QAction* mnuok = nullptr;
    QAction* mnuundo = nullptr;
    QAction* mnuy1 = nullptr;
    QAction* mnudel = nullptr;
    QAction* mnurecord = nullptr;
    QAction* mnufirst = nullptr;
    QAction* mnupre = nullptr;
    QAction* mnunext = nullptr;
    QAction* mnulast = nullptr;
    QAction* mnumedia = nullptr;
    QAction* mnuvidio = nullptr;
    QAction* mnutv = nullptr;
    QAction* mnusystem = nullptr;
    QAction* mnuremove = nullptr;
    QAction* mnusel = nullptr;
    QAction* mnutool = nullptr;
    QAction* mnuqu = nullptr;
    QAction* mnuhelp = nullptr;
    QAction* mnuabout = nullptr;
    QAction* mnujiao = nullptr;

    // Our own tools, in the menu "工具(&T)" before the help menu; their actions belong to tools().
    QAction* toolsMenu = nullptr;

    QToolBar* Toolbar1 = nullptr;
    QToolBar* Toolbar2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    // Query bar on Toolbar2.
    QList<QLabel*> Text1;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text6 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;

    // Status-bar panels 1 to 6.
    QList<QLabel*> panels;

    // Entry points by the names the commands are known by; each hands on to its controller.
    void Toolbar1_ButtonClick(const QString& key);
    void mnuteacher_Click();
    void mnustudent_Click();
    void mnusign_Click();
    void mnuschool_Click();
    void mnuadd_Click();
    void mnurepair_Click();
    void mnunext_Click();
    void mnuvidio_Click();
    void Command1_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void openDirectory();

protected:
    // Closing the program with an edit pending asks whether to save it first.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildQueryBar();
    void buildStatusBar();
    void showSampleNotice();
    void refreshClockPanels();
    // Every command's enabled state, from the edit state and the sample book's limits.
    void updateActions();

    BookSession* m_session;
    AppPaths m_paths;
    Services m_services;
    AppState m_state;
    QMdiArea* m_mdiArea = nullptr;
    EditState* m_editState = nullptr;
    ViewsController* m_views = nullptr;
    EditController* m_edit = nullptr;
    NavigationController* m_navigation = nullptr;
    MediaController* m_media = nullptr;
    ToolsController* m_tools = nullptr;
    CommandActions m_actions;
    QHash<QString, QAction*> m_buttons;
    QTimer* m_clock = nullptr;
    std::unique_ptr<Ticker> m_ticker;
    std::function<void()> m_endProgram;
    bool m_ending = false; // the book was wiped: the program ends without asking anything
    // The sample window's own copy of the sample book and its session on it, removed with the window.
    std::unique_ptr<QTemporaryDir> m_sampleCopy;
    std::unique_ptr<BookSession> m_sampleSession;
};

} // namespace mb
