// Runs one backup or restore in a process of its own, so that a test can give it a file size limit (a full disk)
// without limiting itself. Prints the outcome's message; exits 0 on success.
#include "core/common/Settings.h"
#include "core/exchange/Backup.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const mb::AppPaths paths(args[2]);
    const mb::Result<mb::BackupContents> done =
        args[1] == QStringLiteral("backup")
            ? mb::writeBackup(paths, mb::defaultDatabasePassword(), args[3])
            : mb::restoreBackup(paths, args[3], mb::defaultDatabasePassword(), [] {});
    std::fputs(qPrintable(done ? mb::describeBackup(done.value()) : done.message()), stdout);
    return done ? 0 : 1;
}
