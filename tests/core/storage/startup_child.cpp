// A start-up as the program makes it, without its windows: where the book goes, and whether it is made or found.
// The test copies this program into a folder of its choice, which becomes the program's folder, and runs it there.
// Prints "made FOLDER TEACHERS" or "found FOLDER TEACHERS"; with --unwritable-book, whether the program's folder
// holds a book this user cannot write.
#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "core/storage/Installation.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("memorybook"));
    const mb::Installation installation(QCoreApplication::applicationDirPath());
    if (QCoreApplication::arguments().contains(QStringLiteral("--unwritable-book"))) {
        // Only what the start would ask about: "unwritable BOOKFOLDER USERFOLDER" or "none".
        if (const auto book = installation.unwritableBook())
            std::printf("unwritable %s %s\n", qPrintable(book->bookFolder), qPrintable(book->userFolder));
        else
            std::puts("none");
        return 0;
    }
    const mb::Result<QString> folder = installation.bookFolder();
    if (!folder) {
        std::fprintf(stderr, "%s\n", qPrintable(folder.toString()));
        return 1;
    }
    const mb::AppPaths paths(*folder);
    const bool made = mb::readDatabaseFlag(paths.flagFile()) == mb::kFlagBookToMake;
    if (mb::Status s = mb::bootstrapStorage(paths, mb::defaultDatabasePassword()); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.toString()));
        return 1;
    }
    qlonglong teachers = -1;
    if (mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword()); db) {
        if (mb::Result<mb::Statement> count = db->prepare(QStringLiteral("SELECT count(*) FROM teacher")); count) {
            if (mb::Result<bool> row = count->step(); row && *row)
                teachers = count->column(0).toLongLong();
        }
    }
    if (teachers < 0) {
        std::fputs("cannot read the book\n", stderr);
        return 1;
    }
    std::printf("%s %s %lld\n", made ? "made" : "found", qPrintable(*folder), teachers);
    return 0;
}
