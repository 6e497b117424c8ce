#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Status.h"

#include <QString>

#include <functional>
#include <optional>

namespace mb {

class BookSession;

// What trying to open the book tells about it, as far as the evidence goes: SQLCipher cannot tell a wrong key
// from a damaged first page, but a file that is not a whole number of pages, or a plain SQLite file, is damaged.
enum class BookState { Opens, Missing, KeyRefused, Damaged };

struct BookDiagnosis {
    BookState state = BookState::Opens;
    QString message; // for the user; empty when the book opens
};

// `open` tries to open the file with the key in question.
BookDiagnosis diagnoseBook(const QString& bookPath, const std::function<Status()>& open);

// Start-up, before the main window: the password the book opens with. A book that opens with `initial` (the
// environment's or the default) is opened without a question, as is a book not made yet. A book whose key is
// another asks for the password up to `tries` times; a cancel or the last wrong try tells the user and gives
// nothing: the program ends. A damaged book is reported with the way back (restore from a backup) and the start
// goes on with `initial`, so that the restore command can be reached.
std::optional<QString> startupPassword(const AppPaths& paths, const QString& initial, PasswordEntry& entry,
                                       Prompt& prompt, int tries = 3);

// Gives the session's book the new key (SQLCipher's rekey) and opens it again with it. No connection but the
// session's own may be open.
Status changeBookKey(BookSession& session, const QString& next);

// The "设置密码…" command: asks for the current password, then the new one twice; refuses a wrong current
// password, an empty new one and two that differ; a cancel at any step changes nothing and says nothing. Before
// the change it calls `releaseConnections`, which must close every connection to the book besides the session's
// (the views' record sets, the directory, the workers) and answers false when it cannot (an edit the user keeps);
// the session then holds the new key. Gives the new password when the book has it.
std::optional<QString> changePasswordCommand(Prompt& prompt, PasswordEntry& entry, BookSession& session,
                                             const std::function<bool()>& releaseConnections);

// The "检查数据…" command's findings.
struct BookCheck {
    enum class Verdict { Sound, Problems, CannotOpen };
    Verdict verdict = Verdict::Sound;
    QStringList findings; // plain sentences, the most serious first
    QString cipherCheck;  // what the page-by-page check of the encryption was
    int teachers = 0;
    int classmates = 0;
    int corners = 0;
};

// SQLite's integrity check, SQLCipher's cipher_integrity_check where this SQLCipher has it, the book's tables, and
// the voice and video files the records name.
BookCheck checkBook(const BookSession& session);
// The report as the message box shows it.
QString describeBookCheck(const BookCheck& check);

} // namespace mb
