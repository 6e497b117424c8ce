/*
 * Picks the folder the book is kept in at start-up, after first dealing with a book the
 * installation finds unwritable. The result carries the folder and a code: an empty result when
 * the user declines, no folder with 1 when a copy or the folder lookup fails, and the folder with
 * 0 otherwise.
 */
#include "gui/shell/StartFolder.h"

#include "core/common/UiText.h"
#include "gui/text/Messages.h"

#include <QDir>

namespace mb {

StartFolder chooseBookFolder(const Installation& installation, Prompt& prompt, const QString& userDataFolder)
{
    const QString title = text::programTitle();
    if (const std::optional<Installation::UnwritableBook> stranded = installation.unwritableBook(userDataFolder)) {
        const QString from = QDir::toNativeSeparators(stranded->bookFolder);
        const QString to = QDir::toNativeSeparators(stranded->userFolder);
        // With a book already in the user folder, nothing is copied: the user can only go on or
        // stop.
        if (stranded->userFolderHasBook) {
            if (prompt.question(text::unwritableBookBesideOwn(from, to), title, Prompt::Icon::Warning,
                                Prompt::Answer::Yes) != Prompt::Answer::Yes)
                return {};
        } else {
            const Prompt::Answer answer = prompt.questionWithCancel(text::unwritableBookQuestion(from, to), title,
                                                                    Prompt::Icon::Warning, Prompt::Answer::Yes);
            if (answer == Prompt::Answer::Cancel)
                return {};
            // No goes on without copying; Yes copies the stranded book into the user folder first.
            if (answer == Prompt::Answer::Yes) {
                if (Status copied = copyBookInto(AppPaths(stranded->bookFolder), stranded->userFolder); !copied) {
                    prompt.message(text::bookNotCopied(to, copied), title, Prompt::Icon::Critical);
                    return {std::nullopt, 1};
                }
                prompt.message(text::bookCopied(to), title, Prompt::Icon::Information);
            }
        }
    }
    const Result<QString> folder = installation.bookFolder(userDataFolder);
    if (!folder) {
        prompt.message(QStringLiteral("无法建立同学录的数据文件，程序将退出。\n%1").arg(text::describe(folder)),
                       ui::kTitleError, Prompt::Icon::Critical);
        return {std::nullopt, 1};
    }
    return {*folder, 0};
}

} // namespace mb
