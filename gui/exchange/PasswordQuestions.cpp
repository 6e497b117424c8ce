#include "gui/exchange/PasswordQuestions.h"

#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "gui/text/Messages.h"

#include <QFileInfo>

namespace mb {

std::optional<QString> startupPassword(const AppPaths& paths, const QString& initial, PasswordEntry& entry,
                                       Prompt& prompt, int tries)
{
    // A book not made yet is made with the initial password by the start-up that follows.
    if (readDatabaseFlag(paths.flagFile()) == kFlagBookToMake || !QFileInfo::exists(paths.database()))
        return initial;
    const BookDiagnosis first =
        diagnoseBook(paths.database(), [&] { return BookSession::tryPassword(paths.database(), initial); });
    if (first.state == BookState::Opens || first.state == BookState::Missing)
        return initial;
    const QString title = text::programTitle();
    if (first.state == BookState::Damaged) {
        prompt.message(text::damagedAtStart(first.status), title, Prompt::Icon::Critical);
        return initial;
    }
    QString label = text::passwordAsked();
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const std::optional<QString> typed = entry.password(title, label);
        if (!typed) {
            prompt.message(text::passwordNotGiven(), title, Prompt::Icon::Information);
            return std::nullopt;
        }
        if (!typed->isEmpty() && BookSession::tryPassword(paths.database(), *typed))
            return typed;
        label = text::passwordAskedAgain(tries - attempt);
    }
    prompt.message(text::passwordRefused(tries), title, Prompt::Icon::Critical);
    return std::nullopt;
}

std::optional<QString> changePasswordCommand(Prompt& prompt, PasswordEntry& entry, BookSession& session,
                                             const std::function<bool()>& releaseConnections)
{
    const QString title = text::changePasswordTitle();
    auto refuse = [&](const QString& why) {
        prompt.message(text::passwordNotChanged(why), title, Prompt::Icon::Warning);
        return std::nullopt;
    };
    const std::optional<QString> current = entry.password(title, text::currentPasswordAsked());
    if (!current)
        return std::nullopt;
    if (current->isEmpty() || !session.acceptsPassword(*current))
        return refuse(text::currentPasswordWrong());
    const std::optional<QString> next = entry.password(title, text::newPasswordAsked());
    if (!next)
        return std::nullopt;
    if (next->isEmpty())
        return refuse(text::newPasswordEmpty());
    const std::optional<QString> again = entry.password(title, text::newPasswordAskedAgain());
    if (!again)
        return std::nullopt;
    if (*again != *next)
        return refuse(text::newPasswordsDiffer());
    if (*next == *current)
        return refuse(text::newPasswordSame());
    if (releaseConnections && !releaseConnections())
        return refuse(text::closeRecordsFirst());
    if (Status s = changeBookKey(session, *next); !s)
        return refuse(text::describe(s));
    prompt.message(text::passwordChanged(), title, Prompt::Icon::Information);
    return next;
}

} // namespace mb
