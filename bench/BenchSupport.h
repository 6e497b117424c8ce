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
#include <sqlite3.h>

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

// The book through the bare C API, keyed with the password (its key derived, as the program derives it on open)
// and the program's cipher settings.
inline sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = mb::defaultDatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    for (const QString& sql : mb::cipherSettingsStatements())
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return db;
}

// The baseline for storing a photo: a new teacher row through the C API, the file streamed into a zeroblob in 1 MB
// pieces, in one transaction. False when anything failed.
inline bool streamPhotoIntoBook(sqlite3* db, const QString& photo)
{
    QFile file(photo);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO teacher (姓名, 照片) VALUES ('大照片', ?)", -1, &insert, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_zeroblob64(insert, 1, sqlite3_uint64(size)) == SQLITE_OK;
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    sqlite3_blob* blob = nullptr;
    ok = ok && sqlite3_blob_open(db, "main", "teacher", "照片", sqlite3_last_insert_rowid(db), 1, &blob) == SQLITE_OK;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0; ok && at < size;) {
        const qint64 got = file.read(piece.data(), piece.size());
        ok = got > 0 && sqlite3_blob_write(blob, piece.constData(), int(got), int(at)) == SQLITE_OK;
        at += got;
    }
    sqlite3_blob_close(blob);
    return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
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
