/*
 * Asks the password questions around the book: at start-up, before any session exists; in the
 * restore offered from that question; and in the later command that changes the book's key. Each
 * returns the password the book now opens with, or nothing after a cancel or a failure, and
 * reports outcomes through Prompt. The start-up restore works on the files directly through
 * restoreBackupWithoutSession, while the password change goes through the live session and the
 * releaseConnections hook.
 */
#include "gui/exchange/PasswordQuestions.h"

#include "core/common/Settings.h"
#include "core/exchange/Backup.h"
#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "gui/text/Messages.h"

#include <QDir>
#include <QFileInfo>

namespace mb {

std::optional<QString> startupPassword(const AppPaths& paths, const QString& initial, PasswordEntry& entry,
                                       FileDialogs& dialogs, Prompt& prompt, int tries)
{
    // A book not made yet is made with the initial password by the start-up that follows.
    if (readDatabaseFlag(paths.flagFile()) == kFlagBookToMake || !QFileInfo::exists(paths.database()))
        return initial;
    // The diagnosis tries `initial` on the file; a book that opens with it, or is missing, starts
    // without a question.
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
    // attempt advances only on a wrong password, so choosing a restore does not use up a try.
    for (int attempt = 1; attempt <= tries;) {
        const PasswordEntry::Answer answer = entry.passwordOrOther(title, label, text::restoreAtStartButton());
        if (answer.choice == PasswordEntry::Answer::Choice::Cancel) {
            prompt.message(text::passwordNotGiven(), title, Prompt::Icon::Information);
            return std::nullopt;
        }
        if (answer.choice == PasswordEntry::Answer::Choice::Other) {
            // A restore is no try: a cancelled or failed one asks the same question again.
            if (std::optional<QString> restored = restoreAtStart(paths, initial, entry, dialogs, prompt))
                return restored;
            continue;
        }
        // An empty password counts as a wrong try without the file being opened.
        if (!answer.password.isEmpty() && BookSession::tryPassword(paths.database(), answer.password))
            return answer.password;
        // The label shows the tries left: with tries 3, the first wrong password gives
        // passwordAskedAgain(2), the second gives 1, and the third ends the loop with the refusal.
        label = text::passwordAskedAgain(tries - attempt);
        ++attempt;
    }
    prompt.message(text::passwordRefused(tries), title, Prompt::Icon::Critical);
    return std::nullopt;
}

std::optional<QString> restoreAtStart(const AppPaths& paths, const QString& initial, PasswordEntry& entry,
                                      FileDialogs& dialogs, Prompt& prompt)
{
    const QString title = text::restoreTitle();
    const std::optional<QString> source = dialogs.openFile(title, text::backupFileFilter(), QDir::homePath());
    if (!source)
        return std::nullopt;
    // A backup made before the book had a password of its own opens with the initial one.
    QString password = initial;
    bool keyRefused = false;
    // Only a refused key leads to a single question for the backup's password; the second
    // inspection is not retried.
    Result<BackupContents> checked = inspectBackup(*source, password, &keyRefused);
    if (!checked && keyRefused) {
        const std::optional<QString> typed = entry.password(title, text::backupPasswordAsked());
        if (!typed)
            return std::nullopt;
        password = *typed;
        checked = inspectBackup(*source, password);
    }
    if (!checked) {
        prompt.message(text::describe(checked), title, Prompt::Icon::Warning);
        return std::nullopt;
    }
    if (prompt.question(text::restoreQuestion(checked.value()), title, Prompt::Icon::Warning, Prompt::Answer::No) !=
        Prompt::Answer::Yes)
        return std::nullopt;
    Result<BackupContents> restored = restoreBackupWithoutSession(paths, *source, password);
    if (!restored) {
        prompt.message(text::describe(restored), title, Prompt::Icon::Critical);
        return std::nullopt;
    }
    // The report mentions an own password when the one that opened the backup is not the default.
    prompt.message(text::restoredReport(restored.value(), password != defaultDatabasePassword()), title,
                   Prompt::Icon::Information);
    return password;
}

std::optional<QString> changePasswordCommand(Prompt& prompt, PasswordEntry& entry, BookSession& session,
                                             const std::function<bool()>& releaseConnections)
{
    const QString title = text::changePasswordTitle();
    // Every refusal is reported with its reason and gives nothing back.
    auto refuse = [&](const QString& why) {
        prompt.message(text::passwordNotChanged(why), title, Prompt::Icon::Warning);
        return std::nullopt;
    };
    const std::optional<QString> current = entry.password(title, text::currentPasswordAsked());
    if (!current)
        return std::nullopt;
    // An empty current password is refused before the session is asked.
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
    // This check runs after the confirmation, so reusing the current password is refused only once
    // both entries match.
    if (*next == *current)
        return refuse(text::newPasswordSame());
    // The connections are released only after every question is answered, so a cancel closes
    // nothing.
    if (releaseConnections && !releaseConnections())
        return refuse(text::closeRecordsFirst());
    if (Status s = changeBookKey(session, *next); !s)
        return refuse(text::describe(s));
    prompt.message(text::passwordChanged(), title, Prompt::Icon::Information);
    return next;
}

} // namespace mb
