#pragma once

#include "core/book/BookOutput.h"
#include "core/people/PersonKeyStore.h"
#include "gui/commands/CommandContext.h"
#include "gui/shell/MDIForm1.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace mb {

class DatabaseBookSource;
class DirectoryWindow;
class EditController;
class ExchangeCommands;
class PageCommands;
class WebCommands;
class ViewsController;

// The commands beside the record views: the menu "工具(&T)" (directory, printed book, exchange, sample book), the
// system initialisation and the user's manual.
class ToolsController : public QObject {
    Q_OBJECT
public:
    ToolsController(const CommandContext& context, const MDIForm1::Services& services, ViewsController& views,
                    EditController& edit, MDIForm1* window);

    QAction* mnuremove = nullptr;
    QAction* mnujiao = nullptr;
    QAction* actionDirectory = nullptr;
    QAction* actionExportBook = nullptr;
    QAction* actionPrintBook = nullptr;
    QAction* actionExportWebBook = nullptr;
    QAction* actionImportRoster = nullptr;
    QAction* actionExportContacts = nullptr;
    QAction* actionBackup = nullptr;
    QAction* actionRestore = nullptr;
    QAction* actionChangePassword = nullptr;
    QAction* actionCheckBook = nullptr;
    QAction* actionOpenSample = nullptr;
    QAction* actionInvitePages = nullptr;
    QAction* actionFillPage = nullptr;
    QAction* actionGatherPages = nullptr;

    // Fills the menu "工具(&T)" in its order.
    void fillToolsMenu(QMenu* tools) const;
    // What ending the program does after the book was wiped.
    void setProgramEnder(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }

    void openDirectory();
    void exportBook();
    void printBook();
    // Opens the sample book in a window of its own over a copy in a temporary folder, or brings it forward.
    void openSampleBook();
    // 初始化: wipes the book after asking, and ends the program.
    void initialiseSystem();
    void openManual();
    // Opens the view of the person's kind (or brings it forward) on that person.
    void showPerson(mb::PersonKind kind, qint64 rowId);
    // An open directory reads the book again after the records changed.
    void refreshDirectory();

    DirectoryWindow* directoryWindow() const;
    // The classmates' pages: invite, fill in, gather.
    PageCommands& pageCommands() const { return *m_pages; }
    WebCommands& webCommands() const { return *m_web; }
    // For the menu bar's corner: how many classmates' pages wait to be gathered, hidden while none do.
    QWidget* pagesWaitingNotice() const;
    MDIForm1* sampleWindow() const { return m_sampleWindow.data(); }
    // The folder of the manual and the sample book: the shared folder of an installed program, else the
    // application folder.
    QString sharedFolder() const;

private:
    // Before the book's file is replaced or rekeyed: settles every pending edit with the user and closes every
    // view's connection. False when the user keeps an edit.
    bool releaseBook();
    // After an import or a restore: the views and the directory read the book again.
    void rereadBook();
    BookOutput& bookOutput();
    std::optional<BookOptions> askBookOptions(bool forPrinting);
    // The book read for printing or export; null, after saying why, when it cannot be read.
    std::unique_ptr<DatabaseBookSource> openBookSource();

    CommandContext m_context;
    MDIForm1::Services m_services;
    ViewsController& m_views;
    EditController& m_edit;
    MDIForm1* m_window;
    std::function<void()> m_endProgram;
    std::unique_ptr<BookOutput> m_ownBookOutput;
    std::unique_ptr<SaveDialogs> m_ownSaveDialogs;
    std::unique_ptr<PasswordEntry> m_ownPasswordEntry;
    ExchangeCommands* m_exchange = nullptr;
    std::unique_ptr<PasswordEntry> m_ownCodeEntry;
    PageCommands* m_pages = nullptr;
    WebCommands* m_web = nullptr;
    QPointer<DirectoryWindow> m_directory;
    QPointer<MDIForm1> m_sampleWindow;
};

} // namespace mb
