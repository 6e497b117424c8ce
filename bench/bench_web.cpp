// The book exported as a web site from a real encrypted book: 500 classmates and 30 teachers with 10 MB camera
// photos (6000 x 4000), three campus corners and an introduction. Reports the export time, the site's size and the
// peak memory over idle, open and with a password. The photos are kept as the program keeps a confirmed photo, with
// its preview and screen copy; BM_WebExportDecodingPhotos asks for large photos one pixel wider than the copies, so
// that every photo is decoded itself, as in a book whose photos have no copies yet. The book is seeded once into
// MEMORYBOOK_BENCH_CACHE (default <temp>/memorybook-bench, about 5.5 GB) and reused. With MEMORYBOOK_BENCH_SITES
// set to a folder, the sites are left there (open/, protected/, decoded/) for bench/web_paint.py to open.

#include "BenchPhotos.h"
#include "BenchSupport.h"

#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/PreviewStore.h"
#include "core/web/DefaultWebMedia.h"
#include "core/web/WebExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Inserts `count` rows with one prepared statement, taking photos and previews by index modulo
// their sizes, so four pictures serve all 530 people. Each preview is stored right after its row,
// because it is keyed by `lastInsertRowId`. A failed prepare, insert or preview ends the process.
void insertPeople(mb::Database& db, const QString& table, int count, const QList<QByteArray>& photos,
                  const QList<mb::StoredPreview>& previews)
{
    // Only the exact name "teacher" selects the teacher columns; any other table name writes class
    // columns.
    const bool teachers = table == u"teacher";
    mb::Result<mb::Statement> insert = db.prepare(
        teachers ? QStringLiteral("INSERT INTO teacher (姓名, 性别, 执教课程, 电话, 恩师留言, 照片) VALUES (?, ?, ?, ?, ?, ?)")
                 : QStringLiteral("INSERT INTO class (姓名, 性别, 学号, 电话, 同学赠言, 照片) VALUES (?, ?, ?, ?, ?, ?)"));
    if (!insert)
        qFatal("prepare failed: %s", qPrintable(insert.toString()));
    static const QStringList surnames{u"王"_qs, u"李"_qs, u"张"_qs, u"刘"_qs, u"陈"_qs, u"杨"_qs, u"赵"_qs, u"黄"_qs};
    static const QStringList given{u"伟"_qs, u"芳"_qs, u"娜"_qs, u"敏"_qs, u"静"_qs, u"强"_qs, u"磊"_qs, u"洋"_qs, u"艳"_qs};
    for (int i = 0; i < count; ++i) {
        // For example, i = 10 gives `surnames[2]` + `given[1]` + `given[1]` = 张芳芳. A classmate's
        // number is 2024 followed by i padded to four digits, such as 20240007 for i = 7, with the
        // phone number 010-1000007.
        const QVariantList values{surnames[i % surnames.size()] + given[(i / 8) % given.size()] + given[i % 9],
                                  i % 2 ? u"男"_qs : u"女"_qs,
                                  teachers ? u"语文"_qs : QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0')),
                                  QStringLiteral("010-%1").arg(1000000 + i),
                                  QStringLiteral("三年同窗，情谊长存，愿你前程似锦（%1）").arg(i), photos[i % photos.size()]};
        // Parameters are bound 1-based in the order of the `VALUES` list, and bind results are
        // ignored.
        for (int c = 0; c < values.size(); ++c)
            (void)insert->bind(c + 1, values[c]);
        if (const mb::Status s = insert->run(); !s)
            qFatal("insert failed: %s", qPrintable(s.toString()));
        if (const mb::Status s = mb::previews::replace(db, table, db.lastInsertRowId(), previews[i % previews.size()]); !s)
            qFatal("preview failed: %s", qPrintable(s.toString()));
        (void)insert->reset();
    }
}

QString cachedBook(int classmates, int teachers)
{
    // The folder name records the counts and photo size, so each combination is seeded into a
    // folder of its own. The callback fills that folder's database and introduction.
    return bench::cachedAppFolder(QStringLiteral("web-%1-classmates-%2-teachers-10MB-copies").arg(classmates).arg(teachers),
                                  [&](const mb::AppPaths& paths) {
        std::fprintf(stderr, "seeding %s...\n", qPrintable(paths.folder()));
        // Four pictures: each row still holds and decodes its own copy.
        QList<QByteArray> photos;
        QList<mb::StoredPreview> previews;
        for (quint32 seed = 1; seed <= 4; ++seed) {
            // Four seeds give four different photos of about 10 MB at 6000 × 4000.
            photos << bench::photoNear(10 * 1024 * 1024, QSize(6000, 4000), seed, 48, 98);
            mb::PhotoReader reader(photos.last());
            const std::optional<mb::MadePreview> made = mb::makePreview(reader, photos.last().size());
            // A missing screen copy aborts the run, because the benchmark relies on every photo
            // having one.
            if (!made || made->stored.screenCopy.isEmpty())
                qFatal("no preview made");
            previews << made->stored;
        }
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.toString()));
        (void)db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        (void)db->exec(QStringLiteral("BEGIN"));
        insertPeople(db.value(), u"teacher"_qs, teachers, photos, previews);
        insertPeople(db.value(), u"class"_qs, classmates, photos, previews);
        mb::Result<mb::Statement> corner = db->prepare(QStringLiteral("INSERT INTO school (文字简介, 照片) VALUES (?, ?)"));
        // The statement for the campus corners is not checked, and neither are the results of its
        // steps; only the commit below is.
        for (int i = 0; i < 3; ++i) {
            (void)corner->reset();
            (void)corner->bind(1, QStringLiteral("校园一角 %1").arg(i));
            (void)corner->bind(2, photos[i % photos.size()]);
            (void)corner->run();
            (void)mb::previews::replace(db.value(), u"school"_qs, db->lastInsertRowId(), previews[i % previews.size()]);
        }
        if (const mb::Status s = db->exec(QStringLiteral("COMMIT")); !s)
            qFatal("commit failed: %s", qPrintable(s.toString()));
        QFile intro(paths.introduction());
        if (!intro.open(QIODevice::WriteOnly) || intro.write("阳光中学\n百年名校，桃李芬芳。\n") < 0)
            qFatal("cannot write the introduction");
    });
}

// By default `largeWidth` equals the screen copy's width, so the stored copies can serve. One
// pixel more makes the export decode every photo.
void exportSite(benchmark::State& state, const QString& password, int largeWidth = mb::kScreenCopyBound.width())
{
    const QString folder = cachedBook(500, 30);
    mb::BookSession& session = bench::sessionFor(folder);
    QTemporaryDir out;
    const QString kept = qEnvironmentVariable("MEMORYBOOK_BENCH_SITES");
    // An empty password gives "open" at the default width or "decoded" otherwise, and any password
    // gives "protected".
    const QString name = password.isEmpty() ? (largeWidth == mb::kScreenCopyBound.width() ? u"open"_qs : u"decoded"_qs)
                                            : u"protected"_qs;
    // Without `MEMORYBOOK_BENCH_SITES` set, the site lives in a temporary folder that is deleted
    // on return. With it set, the earlier site of the same name is removed first, so that old
    // files don't mix with the new export.
    const QString site = kept.isEmpty() ? out.filePath(name) : kept + QLatin1Char('/') + name;
    if (!kept.isEmpty()) {
        QDir(site).removeRecursively();
        QDir().mkpath(kept);
    }
    mb::web::WebOptions options;
    options.password = password;
    options.largeWidth = largeWidth;
    const std::unique_ptr<mb::web::WebMediaConverter> converter = mb::web::makeDefaultWebMediaConverter();
    // Idle memory is taken after the session and converter exist, so `peak_over_idle_MB` shows
    // only what the export adds.
    const double idle = bench::resetPeakMemory();
    mb::web::WebExportDone done;
    // The benchmark runs one iteration, and `done` keeps that iteration's result for the counters.
    for (auto _ : state) {
        mb::Result<mb::web::WebExportDone> r = mb::web::exportWebBook(session, session.paths(), options, site, *converter);
        if (!r) {
            // A failed export skips the benchmark with its message and reports no counters.
            state.SkipWithError(qPrintable(r.toString()));
            return;
        }
        done = r.value();
    }
    state.counters["people"] = done.people;
    state.counters["photos"] = done.photos;
    state.counters["pages"] = done.pages;
    state.counters["skipped"] = double(done.skipped.size());
    // For example, 52,428,800 bytes is reported as 50 MB.
    state.counters["site_MB"] = double(done.bytes) / (1024 * 1024);
    state.counters["idle_MB"] = idle;
    state.counters["peak_over_idle_MB"] = bench::peakMemoryMB() - idle;
}

void BM_WebExport(benchmark::State& state)
{
    exportSite(state, {});
}

void BM_WebExportProtected(benchmark::State& state)
{
    exportSite(state, u"纪念册密码"_qs);
}

void BM_WebExportDecodingPhotos(benchmark::State& state)
{
    exportSite(state, {}, mb::kScreenCopyBound.width() + 1);
}

} // namespace

// Each benchmark runs once and reports wall-clock seconds rather than CPU time.
BENCHMARK(BM_WebExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WebExportProtected)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WebExportDecodingPhotos)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library does not recognise ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
