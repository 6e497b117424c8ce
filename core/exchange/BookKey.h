#pragma once

#include "core/storage/Status.h"

#include <QList>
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
    Status status; // what was found; ok when the book opens
};

// `open` tries to open the file with the key in question.
BookDiagnosis diagnoseBook(const QString& bookPath, const std::function<Status()>& open);

// Gives the session's book the new key (SQLCipher's rekey) and opens it again with it. No connection but the
// session's own may be open.
Status changeBookKey(BookSession& session, const QString& next);

// The findings of the command that checks the book.
struct BookCheck {
    enum class Verdict { Sound, Problems, CannotOpen };
    Verdict verdict = Verdict::Sound;
    QList<Status> findings; // the most serious first
    int badCipherPages = -1; // pages whose cipher code is wrong; -1 when SQLCipher has no check of its own, and the
                             // integrity check, reading every page, checked each page's code as it decrypted it
    int teachers = 0;
    int classmates = 0;
    int corners = 0;
};

// SQLite's integrity check, SQLCipher's cipher_integrity_check where this SQLCipher has it, the book's tables, and
// the voice and video files the records name.
BookCheck checkBook(const BookSession& session);

} // namespace mb
