#pragma once

#include "core/book/BookOutput.h"
#include "core/common/ExchangeServices.h"
#include "core/browse/Navigation.h"
#include "core/common/AppState.h"
#include "core/people/PersonKeyStore.h"
#include "core/common/ServiceInterfaces.h"
#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"

#include <QHash>
#include <QMap>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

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
class RecordView;
class Recordset;
class Status;
class Ticker;
class frmIntro;
class Form5;
class Form1;
class Form6;
class MediaPlayer;
class DirectoryWindow;
class ExchangeCommands;


// The main window: menus, the two bars, the status bar, and every command's handler.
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
    QMdiArea* mdiArea() const { return m_mdiArea; }
    // The view the record kind names, or null when it is not open.
    RecordView* currentView() const;
    RecordView* view(RecordKind kind) const;
    // The open view of the current record kind when that kind is teachers or classmates, else null.
    RecordView* personView() const;
    QAction* toolbarButton(const QString& key) const;
    // Shows the photo picker for the view's edit, creating it on first use.
    void showPhotoPicker(RecordView* owner);
    Form5* photoPicker() const;
    // The school introduction editor, or null when it is closed.
    Form1* schoolEditor() const;
    // The player window, or null when there is none
    Form6* playerWindow() const;
    // What ending the program does; tests replace it.
    void setProgramEnder(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }
    // Releases every record view's hold on the book (their record sets and preview workers).
    void closeAllConnections();
    // The class directory, or null when it is closed.
    DirectoryWindow* directoryWindow() const;
    // The sample book's window, or null when it is closed.
    MDIForm1* sampleWindow() const;
    bool isSample() const { return m_services.sample; }

    // Menu bar.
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

    // Our own tools, in the menu "工具(&T)" before the help menu.
    QAction* toolsMenu = nullptr;
    QAction* actionDirectory = nullptr;
    QAction* actionExportBook = nullptr;
    QAction* actionPrintBook = nullptr;
    QAction* actionImportRoster = nullptr;
    QAction* actionExportContacts = nullptr;
    QAction* actionBackup = nullptr;
    QAction* actionRestore = nullptr;
    QAction* actionChangePassword = nullptr;
    QAction* actionCheckBook = nullptr;
    QAction* actionOpenSample = nullptr;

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

public slots:
    void Toolbar1_ButtonClick(const QString& key);
    void mnuteacher_Click();
    void mnustudent_Click();
    void mnusign_Click();
    void mnuschool_Click();
    void mnuabout_Click();
    void mnutool_Click();
    void mnuqu_Click();
    void mnujiao_Click();

    void mnuadd_Click();
    void mnurepair_Click();
    void mnuok_Click();
    void mnuundo_Click();
    void mnudel_Click();

    void mnufirst_Click();
    void mnupre_Click();
    void mnunext_Click();
    void mnulast_Click();

    void mnuvidio_Click();
    void mnutv_Click();
    void mnuremove_Click();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    void Timer1_Timer();
    void Timer2_Timer();

    // Tools.
    void openDirectory();
    void exportBook();
    void printBook();
    // Opens the sample book in a window of its own over a copy in a temporary folder, or brings it forward.
    void openSampleBook();
    // Opens the view of the person's kind (or brings it forward) on that person.
    void showPerson(mb::PersonKind kind, qint64 rowId);

protected:
    // Closing the program with an edit pending asks whether to save it first.
    void closeEvent(QCloseEvent* event) override;
    // Closing a record view with an edit pending asks the same.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolsMenu(QMenu* tools);
    // An open directory reads the book again after the records changed.
    void refreshDirectory();
    BookOutput& bookOutput();
    std::optional<BookOptions> askBookOptions(bool forPrinting);
    std::unique_ptr<BookOutput> m_ownBookOutput;
    std::unique_ptr<SaveDialogs> m_ownSaveDialogs;
    std::unique_ptr<PasswordEntry> m_ownPasswordEntry;
    ExchangeCommands* m_exchange = nullptr;
    void buildExchangeCommands(QMenu* tools);
    // Before the book's file is replaced or rekeyed: settles every pending edit with the user and closes every
    // view's connection. False when the user keeps an edit.
    bool releaseBook();
    // After an import or a restore: the views and the directory read the book again.
    void rereadBook();
    // The folder of the manual and the sample book: the shared folder of an installed program, else the
    // application folder.
    QString sharedFolder() const;
    // The sample book's window: its title, and every command that would change the book switched off.
    void applySampleLimits();
    QPointer<MDIForm1> m_sampleWindow;
    // The sample window's own copy of the sample book and its session on it, removed with the window.
    std::unique_ptr<QTemporaryDir> m_sampleCopy;
    std::unique_ptr<BookSession> m_sampleSession;
    void buildToolbar();
    void buildQueryBar();
    void buildStatusBar();
    void refreshClockPanels();
    // Adds a child window whose client area is the form's current size.
    QMdiSubWindow* addChild(QWidget* child, Qt::WindowFlags flags = {});
    QMdiSubWindow* showChild(QWidget* child);
    void keepInside(QMdiSubWindow* sub) const;
    RecordView* ensureView(RecordKind kind);
    void openView(RecordKind kind);
    void onSubWindowActivated(QMdiSubWindow* window);
    void navigate(NavStep step);
    void closePlayer();

    // Edit cycle.
    // Whether the view holds a record being added or modified.
    static bool isEditing(const RecordView* v);
    // Before the view goes: asks whether to save its pending edit and saves or drops it. False when the user
    // cancels or the save is refused, and the view must stay.
    bool settlePendingEdit(RecordView* v);
    void returnToEditedView();
    void toEditingSequence();
    void toBrowsingSequence();
    void EnableTeacherFields();
    void DisableTeacherFields();
    void EnableClassmateFields();
    void DisableClassmateFields();
    void setFieldsEnabled(RecordKind kind, bool enabled);

    BookSession* m_session;
    AppPaths m_paths;
    Services m_services;
    AppState m_state;
    QMdiArea* m_mdiArea = nullptr;
    QHash<QString, QAction*> m_buttons;
    QMap<RecordKind, QPointer<RecordView>> m_views;
    QTimer* m_clock = nullptr;
    std::unique_ptr<Ticker> m_ticker;
    std::function<void()> m_endProgram;
    QPointer<frmIntro> m_about;
    QPointer<Form5> m_picker;
    QPointer<RecordView> m_pickerOwner;
    QPointer<Form1> m_school;
    QPointer<DirectoryWindow> m_directory;

    // Playback and attachments.
    // The player window, while it exists.
    QPointer<Form6> m_player;
    Form6* ensurePlayer();
    MediaPlayer& mediaPlayer();
    void playMessage(bool video);
};

} // namespace mb
