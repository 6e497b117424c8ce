#pragma once

#include "core/storage/Status.h"

#include <QLockFile>
#include <QString>

namespace mb {

// The local socket name of the program that has the book in `bookFolder`: the same for every spelling of the folder
// (a link, a trailing slash, "..") and different for every other folder, inside the user's own runtime folder so
// that no other user can listen under it or reach it.
QString activationName(const QString& bookFolder);

// One program per book: a lock file in the book's folder, held for as long as the program has the book open. Two
// programs on one book would each keep their own copy of a record and the later save would silently replace the
// earlier one. A lock left by a program that was killed names a process that no longer runs: it is taken over.
class BookLock {
public:
    enum class Outcome {
        Taken, // this program has the book
        HeldElsewhere, // another running program has it
        Failed, // the lock file could not be made: failure() says why
    };

    // Tries once, without waiting: a second start must not hang behind the first.
    explicit BookLock(const QString& bookFolder);
    BookLock(const BookLock&) = delete;
    BookLock& operator=(const BookLock&) = delete;

    Outcome outcome() const { return m_outcome; }
    bool isTaken() const { return m_outcome == Outcome::Taken; }
    const Status& failure() const { return m_failure; }
    // Where the program that holds the book listens for a second start (see activationName).
    const QString& activationName() const { return m_activationName; }

    // The lock file's name inside the book's folder.
    static QString fileName();

private:
    QLockFile m_file;
    Outcome m_outcome = Outcome::Failed;
    Status m_failure;
    QString m_activationName;
};

} // namespace mb
