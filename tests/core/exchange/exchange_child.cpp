// Runs one backup or restore in a process of its own, so that a test can give it a file size limit (a full disk)
// without limiting itself, or end it at a step of a restore. Prints the outcome's message; exits 0 on success.
#include "core/common/Settings.h"
#include "core/exchange/Backup.h"
#include "core/storage/BookSession.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5)
        return 2;
    const mb::AppPaths paths(args[2]);
    // A fifth argument n: the process kills itself at the n-th step of the restore's swap, naming it first.
    const int killAt = args.size() == 5 ? args[4].toInt() : 0;
    int steps = 0;
    auto step = [&](const QString& what) {
        if (++steps != killAt)
            return;
        std::fputs(qPrintable(what), stderr);
        std::fflush(stderr);
        std::raise(SIGKILL);
    };
    mb::BookSession session(paths, mb::defaultDatabasePassword());
    const mb::Result<mb::BackupContents> done =
        args[1] == QStringLiteral("backup")
            ? mb::writeBackup(session, args[3])
            : mb::restoreBackup(session, args[3], mb::defaultDatabasePassword(), [] {}, {}, step);
    std::fputs(qPrintable(done ? QStringLiteral("teachers %1 classmates %2 corners %3 files %4")
                                    .arg(done->teachers)
                                    .arg(done->classmates)
                                    .arg(done->corners)
                                    .arg(done->files)
                              : done.toString()),
               stdout);
    return done ? 0 : 1;
}
