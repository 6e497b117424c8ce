#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace mb {

class BookSession;
class GatheringDialog;
class InviteDialog;
class PageFillWindow;

// Where "收集同学的页…" last looked for pages, in the user's settings.
inline constexpr char kGatherFolderKey[] = "pages/gatherFolder";

// The three commands of the classmates' pages in the menu "工具(&T)": invite, fill in one page, gather.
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

public slots:
    void invite();   // 邀请同学填写…
    void fillPage(); // 填写同学的页…
    void gather();   // 收集同学的页…

private:
    QWidget* m_window;
    BookSession& m_session;
    Services m_services;
    Hooks m_hooks;
    QPointer<InviteDialog> m_invite;
    QPointer<PageFillWindow> m_fill;
    QPointer<GatheringDialog> m_gathering;
};

} // namespace mb
