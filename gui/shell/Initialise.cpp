#include "gui/shell/Initialise.h"

#include "core/common/UiText.h"
#include "core/storage/Bootstrap.h"
#include "gui/text/Messages.h"

namespace mb {

namespace {

// Marks the flag file for the next start and names what is left; a mark that cannot be written is named too.
void reportLeftBehind(Prompt& prompt, const AppPaths& paths, const QStringList& left)
{
    QString shown = text::initialiseIncompleteText(left);
    if (const Status marked = writeDatabaseFlag(paths.flagFile(), kFlagWipeIncomplete); !marked)
        shown += QStringLiteral("\n\n%1").arg(text::describe(marked));
    prompt.message(shown, ui::kTitleError, Prompt::Icon::Critical);
}

} // namespace

InitialiseOutcome initialiseSystem(Prompt& prompt, const AppPaths& paths,
                                   const std::function<void()>& closeConnections,
                                   const std::function<void()>& endProgram)
{
    InitialiseOutcome outcome;
    // No is the default button: Enter alone must not wipe the book.
    const Prompt::Answer answer = prompt.question(text::initialiseQuestionText(), text::initialiseQuestionTitle(),
                                                  Prompt::Icon::None, Prompt::Answer::No);
    if (answer != Prompt::Answer::Yes)
        return outcome;

    outcome.confirmed = true;
    if (closeConnections)
        closeConnections();
    outcome.steps = wipeStorage(paths);
    outcome.leftBehind = leftBehind(outcome.steps);
    if (outcome.leftBehind.isEmpty())
        prompt.message(text::initialiseDoneText(), text::initialiseDoneTitle(), Prompt::Icon::Information);
    else
        reportLeftBehind(prompt, paths, outcome.leftBehind);
    // Half a book is no state to go on working in: the program ends either way.
    if (endProgram)
        endProgram();
    return outcome;
}

bool finishInitialisation(Prompt& prompt, const AppPaths& paths)
{
    if (readDatabaseFlag(paths.flagFile()) != kFlagWipeIncomplete)
        return true;
    const QStringList remains = bookRemains(paths);
    // Removed by hand since: the initialisation is complete and a new book is made.
    bool wipe = remains.isEmpty();
    if (!wipe) {
        // No is the default: nothing is deleted without a fresh Yes.
        wipe = prompt.question(text::unfinishedInitialisationQuestion(remains), text::initialiseQuestionTitle(),
                               Prompt::Icon::Warning, Prompt::Answer::No) == Prompt::Answer::Yes;
    }
    if (!wipe) {
        // The book left behind is then checked and taken like any book the bootstrap finds.
        if (Status s = writeDatabaseFlag(paths.flagFile(), kFlagBookToMake); !s) {
            prompt.message(text::describe(s), ui::kTitleError, Prompt::Icon::Critical);
            return false;
        }
        return true;
    }
    const QStringList left = leftBehind(wipeStorage(paths));
    if (!left.isEmpty()) {
        reportLeftBehind(prompt, paths, left);
        return false;
    }
    return true;
}

} // namespace mb
