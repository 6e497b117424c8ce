#pragma once

// Shared by the benchmarks: a large book made once and kept in a cache folder, and peak-memory readings.

#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <malloc.h>
#include <map>
#include <memory>

namespace bench {

// The book session of the book in `folder`, opened once and kept for the benchmark program's life, as the program
// keeps its one session.
inline mb::BookSession& sessionFor(const QString& folder)
{
    static std::map<QString, std::unique_ptr<mb::BookSession>> sessions;
    std::unique_ptr<mb::BookSession>& session = sessions[folder];
    if (!session) {
        session = std::make_unique<mb::BookSession>(mb::AppPaths(folder), mb::defaultDatabasePassword());
        if (const mb::Status s = session->open(); !s) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(folder), qPrintable(s.toString()));
            std::exit(1);
        }
    }
    return *session;
}

// Folder for books that take long to make; MEMORYBOOK_BENCH_CACHE overrides it.
inline QString cacheFolder()
{
    const QString env = qEnvironmentVariable("MEMORYBOOK_BENCH_CACHE");
    return env.isEmpty() ? QDir::tempPath() + QStringLiteral("/memorybook-bench") : env;
}

// An application folder in the cache, bootstrapped and then filled by `fill` once; later runs reuse it. A folder
// whose filling did not finish is made again.
template <typename Fill>
QString cachedAppFolder(const QString& name, Fill fill)
{
    const QString folder = cacheFolder() + QLatin1Char('/') + name;
    const QString done = folder + QStringLiteral("/complete");
    if (QFile::exists(done))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const mb::AppPaths paths(folder);
    if (const mb::Status s = mb::bootstrapStorage(paths, mb::defaultDatabasePassword()); !s)
        qFatal("bootstrap failed: %s", qPrintable(s.toString()));
    fill(paths);
    QFile marker(done);
    if (!marker.open(QIODevice::WriteOnly))
        qFatal("cannot mark %s complete", qPrintable(folder));
    return folder;
}

// A book with `rows` teachers named 教师000001..., each with a photo of `photoBytes` random bytes (or the given
// bytes). Made on first use and reused by later runs.
inline QString ensureTeacherBook(int rows, int photoBytes, const QByteArray& photo = {})
{
    const QString name = QStringLiteral("teachers-%1-%2%3")
                             .arg(rows)
                             .arg(photoBytes)
                             .arg(photo.isEmpty() ? QString() : QStringLiteral("-jpeg"));
    return cachedAppFolder(name, [&](const mb::AppPaths& paths) {
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db || !db->exec(QStringLiteral("BEGIN")))
            std::abort();
        mb::Result<mb::Statement> insert = db->prepare(QStringLiteral(
            "INSERT INTO teacher (姓名, 性别, 执教课程, 生日, QQ, 电话, 手机, \"E-Mail\", 工作单位, 家庭住址, 恩师留言, 照片) "
            "VALUES (?, '女', '语文', '1970-01-02', '10000', '010-12345678', '13900000000', 't@example.org', "
            "'第一中学', '北京市海淀区', '同学们毕业快乐', ?)"));
        QByteArray bytes = photo.isEmpty() ? QByteArray(photoBytes, Qt::Uninitialized) : photo;
        for (int i = 0; i < rows; ++i) {
            if (photo.isEmpty())
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            (void)insert->reset();
            (void)insert->bind(1, QStringLiteral("教师%1").arg(i, 6, 10, QLatin1Char('0')));
            (void)insert->bind(2, bytes);
            if (!insert->run())
                std::abort();
        }
        if (!db->exec(QStringLiteral("COMMIT")))
            std::abort();
    });
}

// A memory figure of /proc/self/status ("VmHWM:", "VmRSS:") in MB.
inline double statusMB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0)
            return std::strtod(line.c_str() + length, nullptr) / 1024.0;
    }
    return 0;
}

// Peak resident memory in MB since the last resetPeakMemory().
inline double peakMemoryMB()
{
    return statusMB("VmHWM:");
}

inline double currentMemoryMB()
{
    return statusMB("VmRSS:");
}

// Lets the next peakMemoryMB() report only what follows, and returns the resident memory it starts from: the
// baseline to subtract from that peak. Memory the process freed but still holds is given back first: else what
// follows could reuse it, and a peak above the resident memory of now would not show. A baseline read before this
// counts that freed memory and can exceed the peak that follows.
inline double resetPeakMemory()
{
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return currentMemoryMB();
}

} // namespace bench
