#pragma once

#include "core/common/AppState.h"
#include "core/common/ServiceInterfaces.h"
#include "core/storage/AppPaths.h"

#include <QAction>
#include <QString>

class QWidget;

namespace mb {

class BookSession;

// What every command controller of a main window works with: the window (the parent of its dialogs), its book,
// the record kind its commands act on, and the services it was given.
struct CommandContext {
    QWidget* window;
    BookSession& session;
    AppPaths paths;
    AppState& state;
    Prompt& prompt;
    FileDialogs& dialogs;
    // The window shows the sample book: no command changes it.
    bool sample = false;
};

// A command's one action, named for tests and shared by its menu item and toolbar button.
template <typename Owner>
QAction* makeCommand(Owner* owner, const char* name, const QString& text, void (Owner::*handler)())
{
    auto* action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, owner, handler);
    return action;
}

} // namespace mb
