// A process the storage fault tests may end at any moment: it makes the book, confirms or deletes a teacher, or adds
// teachers with photos in a loop, through the fault-injecting storage layer. Prints the fsyncs it ran; exits 0 when
// the work was done, 1 when it failed.
#include "FaultVfs.h"
#include "StorageScenario.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

int finish(bool done)
{
    std::printf("%d\n", faultvfs::syncs());
    std::fflush(stdout);
    return done ? 0 : 1;
}

// Adds teachers numbered from `first`, each with its own photo, and logs each number once its row is stored.
int addInLoop(const mb::AppPaths& paths, const QString& logPath, int first)
{
    mb::BookSession session(paths, mb::defaultDatabasePassword());
    mb::Adodc adodc;
    if (!scenario::openTeachers(session, adodc))
        return 1;
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    // The test's kills are timed from here, however long the start took (a sanitizer build on a busy machine).
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const QString photoFile = paths.folder() + QStringLiteral("/loop-%1.jpg").arg(first);
    for (int n = first;; ++n) {
        if (!scenario::writeFile(photoFile, scenario::loopPhoto(n)))
            return 1;
        mb::Recordset& rs = *adodc.recordset();
        mb::startNewRecord(rs);
        if (!rs.field(scenario::kName).setValue(QString::number(n)))
            return 1;
        const scenario::Outcome done = scenario::confirm(rs, scenario::Operation::Add, photoFile);
        if (!done.saved || !done.photoWritten) {
            std::fprintf(stderr, "%s\n", qPrintable(done.message));
            return 1;
        }
        const QByteArray line = QByteArray::number(n) + '\n';
        if (log.write(line) != line.size() || !log.flush() || ::fsync(log.handle()) != 0)
            return 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    faultvfs::install();
    const mb::AppPaths paths(args[2]);
    const QString mode = args[1];
    if (mode == QLatin1String("loop") && args.size() == 5)
        return addInLoop(paths, args[3], args[4].toInt());

    // bootstrap FOLDER KILL_AT_SYNC | add|edit|delete FOLDER KILL_AT_SYNC (0: never)
    const int killAt = args.value(3).toInt();
    if (mode == QLatin1String("bootstrap")) {
        if (killAt > 0)
            faultvfs::killAtSync(killAt);
        return finish(mb::bootstrapStorage(paths, mb::defaultDatabasePassword()).isOk());
    }
    const scenario::Operation op = scenario::operationNamed(mode);
    mb::BookSession session(paths, mb::defaultDatabasePassword());
    mb::Adodc adodc;
    if (!scenario::openTeachers(session, adodc) || !scenario::startEdit(*adodc.recordset(), op))
        return 2;
    faultvfs::reset();
    if (killAt > 0)
        faultvfs::killAtSync(killAt);
    return finish(scenario::confirm(*adodc.recordset(), op, scenario::photoPath(paths)).saved);
}
