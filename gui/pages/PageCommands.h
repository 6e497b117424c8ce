#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/pages/Gathering.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QToolButton;
class QWidget;

namespace mb {

class BookSession;
class GatheringDialog;
class InviteDialog;
class PageFillWindow;
class PageFolderWatcher;

// The three commands of the classmates' pages in the menu "工具(&T)": invite, fill in one page, gather. While the
// program runs, the folder pages were last gathered from (often one a sync engine fills from the classmates'
// machines) is watched, and a notice tells how many pages there wait to be gathered.
class PageCommands : public QObject {
    Q_OBJECT
public:
    struct Services {
        Prompt& prompt;
        FileDialogs& dialogs;
        SaveDialogs& saveDialogs;
        PasswordEntry& codeEntry; // asks a page's code
    };
    struct Hooks {
        // Before pages are written into the book: settles the views' pending edits with the user; false when the
        // user keeps an edit and nothing must be written.
        std::function<bool()> settleEdits;
        // The book's records changed under the open views: they should read it again.
        std::function<void()> dataChanged;
    };

    PageCommands(QWidget* window, BookSession& session, Services services, Hooks hooks);

    // The windows while open, for tests.
    InviteDialog* inviteDialog() const;
    PageFillWindow* fillWindow() const;
    GatheringDialog* gatheringDialog() const;
    PageFolderWatcher* folderWatcher() const { return m_watcher; }

    // A button for the main window's menu bar: "N 页同学的页等待收集", hidden while none wait; it gathers from the
    // watched folder. Made on the first call, owned by the widget it is put into.
    QToolButton* waitingNotice();
    int waitingCount() const { return m_waiting.size(); }

public slots:
    void invite();   // 邀请同学填写…
    void fillPage(); // 填写同学的页…
    void gather();   // 收集同学的页…
    // Counts again the pages waiting in the watched folder: after the book changed under it.
    void recountWaiting();

signals:
    void waitingChanged(int count);

private:
    void gatherFrom(const QString& folder);
    void watch(const QString& folder);
    void showWaiting();

    QWidget* m_window;
    BookSession& m_session;
    Services m_services;
    Hooks m_hooks;
    QPointer<InviteDialog> m_invite;
    QPointer<PageFillWindow> m_fill;
    QPointer<GatheringDialog> m_gathering;
    PageFolderWatcher* m_watcher = nullptr;
    pages::PageHashes m_hashes;
    QStringList m_waiting;
    QPointer<QToolButton> m_notice;
};

} // namespace mb
