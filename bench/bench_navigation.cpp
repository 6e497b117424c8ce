// Navigation speed of a record view: one move of the record set, with the bound fields shown again and the photo
// shown (from its preview, or decoded) and fitted, until it is painted. Books are seeded once into a cache folder
// and reused: MEMORYBOOK_BENCH_CACHE (default <temp>/memorybook-bench)
// Rows x photo size: 1,000 and 100,000 teachers with 20 KB photos; the same with a stretch of 200 rows of 10 MB
// photos in the middle; 200 teachers with 10 MB photos for the read and the decode alone.

#include "BenchPhotos.h"
#include "BenchSupport.h"
#include "QtBenchMain.h"

#include "core/storage/Adodc.h"
#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "core/storage/Recordset.h"
#include "gui/views/Form2.h"
#include "gui/views/ImageBox.h"
#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/PreviewStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

// Makes (once) a book with `rows` teachers whose photos are taken in turn from `photos`.
QString cachedBook(const QString& name, int rows, const QList<QByteArray>& photos)
{
    return bench::cachedAppFolder(name, [&](const mb::AppPaths& paths) {
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.toString()));
        std::fprintf(stderr, "seeding %s: %d rows...\n", qPrintable(paths.folder()), rows);
        (void)db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        (void)db->exec(QStringLiteral("BEGIN"));
        mb::Result<mb::Statement> insert = db->prepare(QStringLiteral(
            "INSERT INTO teacher (\"姓名\", \"性别\", \"执教课程\", \"生日\", \"QQ\", \"电话\", \"手机\", \"E-Mail\", "
            "\"工作单位\", \"家庭住址\", \"语音留言\", \"视频留言\", \"恩师留言\", \"备注\", \"照片\") "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        if (!insert)
            qFatal("prepare failed: %s", qPrintable(insert.toString()));
        for (int i = 0; i < rows; ++i) {
            const QVariantList values{
                QStringLiteral("教师%1").arg(i),
                i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                QStringLiteral("语文"),
                QStringLiteral("19%1-%2-%3")
                    .arg(50 + i % 40)
                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                QString::number(10000 + i),
                QStringLiteral("010-%1").arg(1000000 + i),
                QStringLiteral("138%1").arg(10000000 + i),
                QStringLiteral("t%1@example.com").arg(i),
                QStringLiteral("第一中学"),
                QStringLiteral("北京市海淀区%1号").arg(i),
                QStringLiteral("v%1.wav").arg(i),
                QStringLiteral("v%1.avi").arg(i),
                QStringLiteral("同学们，毕业快乐！\n愿你们前程似锦。"),
                QStringLiteral("备注 %1").arg(i),
                photos[i % photos.size()],
            };
            for (int c = 0; c < values.size(); ++c)
                (void)insert->bind(c + 1, values[c]);
            if (const mb::Status s = insert->run(); !s)
                qFatal("insert failed: %s", qPrintable(s.toString()));
            (void)insert->reset();
            if (i % 20000 == 19999)
                std::fprintf(stderr, "  %d rows\n", i + 1);
        }
        if (const mb::Status s = db->exec(QStringLiteral("COMMIT")); !s)
            qFatal("commit failed: %s", qPrintable(s.toString()));
    });
}

QList<QByteArray> smallPhotos()
{
    static const QList<QByteArray> photos = [] {
        QList<QByteArray> made;
        for (quint32 seed = 1; seed <= 8; ++seed)
            made << bench::photoNear(20 * 1024, QSize(320, 240), seed, 24);
        return made;
    }();
    return photos;
}

QList<QByteArray> largePhotos()
{
    static const QList<QByteArray> photos = [] {
        QList<QByteArray> made;
        for (quint32 seed = 1; seed <= 2; ++seed)
            made << bench::photoNear(10 * 1024 * 1024, QSize(6000, 4000), seed, 48);
        return made;
    }();
    return photos;
}

QString bookFor(int rows, bool large)
{
    if (large)
        return cachedBook(QStringLiteral("teacher-%1-10MB").arg(rows), rows, largePhotos());
    return cachedBook(QStringLiteral("teacher-%1-20KB").arg(rows), rows, smallPhotos());
}

// A book of `rows` teachers with 20 KB photos, except for a stretch of kLargeStretch rows from the middle on whose
// photos are 10 MB: the moves are timed inside that stretch. (100,000 photos of 10 MB would make a book of 1 TB.)
constexpr int kLargeStretch = 200;

qint64 stretchStart(int rows)
{
    return rows / 2 + 1;
}

QString stretchBookFor(int rows)
{
    const QString plain = bookFor(rows, false);
    return bench::cachedAppFolder(QStringLiteral("teacher-%1-20KB-10MB-stretch").arg(rows), [&](const mb::AppPaths& paths) {
        // The 20 KB rows are copied from the plain book, then the stretch gets its large photos.
        QFile::remove(paths.database());
        if (!QFile::copy(mb::AppPaths(plain).database(), paths.database()))
            qFatal("cannot copy the book");
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.toString()));
        std::fprintf(stderr, "seeding %s: %d rows of 10 MB...\n", qPrintable(paths.folder()), kLargeStretch);
        (void)db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        (void)db->exec(QStringLiteral("BEGIN"));
        mb::Result<mb::Statement> update =
            db->prepare(QStringLiteral("UPDATE teacher SET \"照片\" = ? WHERE rowid = ?"));
        if (!update)
            qFatal("prepare failed: %s", qPrintable(update.toString()));
        for (int i = 0; i < kLargeStretch; ++i) {
            (void)update->bind(1, largePhotos()[i % largePhotos().size()]);
            (void)update->bind(2, stretchStart(rows) + i);
            if (const mb::Status s = update->run(); !s)
                qFatal("update failed: %s", qPrintable(s.toString()));
            (void)update->reset();
        }
        if (const mb::Status s = db->exec(QStringLiteral("COMMIT")); !s)
            qFatal("commit failed: %s", qPrintable(s.toString()));
    });
}

// Gives the large photos of the stretch their previews (as a confirm stores them), or takes them away (a book
// made before previews).
void setPreviews(const QString& folder, int rows, bool present)
{
    mb::Result<mb::Database> db =
        mb::Database::open(mb::AppPaths(folder).database(), mb::defaultDatabasePassword());
    if (!db)
        qFatal("open failed: %s", qPrintable(db.toString()));
    static const QList<mb::StoredPreview> made = [] {
        QList<mb::StoredPreview> previews;
        for (const QByteArray& photo : largePhotos()) {
            mb::PhotoReader reader(photo);
            const std::optional<mb::MadePreview> preview = mb::makePreview(reader, photo.size());
            if (!preview)
                qFatal("no preview made");
            previews << preview->stored;
        }
        return previews;
    }();
    const mb::Status s = db->inWriteTransaction([&]() -> mb::Status {
        for (int i = 0; i < kLargeStretch; ++i) {
            const qint64 id = stretchStart(rows) + i;
            const mb::Status r = present ? mb::previews::replace(*db, QStringLiteral("teacher"), id, made[i % made.size()])
                                         : mb::previews::remove(*db, QStringLiteral("teacher"), id);
            if (!r)
                return r;
        }
        return mb::Status::ok();
    });
    if (!s)
        qFatal("previews not set: %s", qPrintable(s.toString()));
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * size_t(percent) / 100];
}

void reportMoves(benchmark::State& state, std::vector<double>& ms, mb::Form2& view)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
    state.counters["rows"] = view.adodc()->recordset()->recordCount();
    const qint64 photo =
        view.adodc()->recordset()->blobSize(view.adodc()->recordset()->columnIndex(QStringLiteral("照片")));
    state.counters["photo_KB"] = double(photo) / 1024;
}

// Opens the teacher view on the book in `folder`, as the main window does.
void openOn(mb::Form2& view, const QString& folder)
{
    view.adodc()->setSession(&bench::sessionFor(folder));
    view.adodc()->setRecordSource(QStringLiteral("teacher"));
    if (const mb::Status s = view.adodc()->refresh(); !s)
        qFatal("refresh failed: %s", qPrintable(s.toString()));
}

// Waits for the view's photo to be shown as it will stay; false after 10 s.
bool settle(mb::Form2& view)
{
    if (!view.isPhotoPending())
        return true;
    QEventLoop loop;
    QObject::connect(&view, &mb::RecordView::photoShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return !view.isPhotoPending();
}

// What a person waits for when holding the next-record key: each move, from the key until the photo is painted,
// and what of it the window's thread spends (its CPU time: the move, the preview or the photo's header read and
// decoded, the painting; a photo without a preview is decoded on another thread). The next move starts once the
// photo is painted and the events it left are handled.
//   rows: 1,000 or 100,000; large: 0 for 20 KB photos, 1 for the stretch of 10 MB photos; previews: 1 when the
//   large photos have theirs (as a confirm stores them), 0 for a book made before previews, browsed the first time;
//   pause: milliseconds the person looks at each photo before the next move (the event loop runs meanwhile).
void BM_MoveUntilPainted(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const bool large = state.range(1) != 0;
    const bool withPreviews = state.range(2) != 0;
    const int pause = int(state.range(3));
    const QString folder = large ? stretchBookFor(rows) : bookFor(rows, false);
    if (large)
        setPreviews(folder, rows, withPreviews);
    mb::AppState appState;
    mb::Form2 view(appState);
    openOn(view, folder);
    view.show();
    view.Form_Activate();
    mb::Recordset* rs = view.adodc()->recordset();
    if (!rs->moveToId(stretchStart(rows)) || !settle(view))
        state.SkipWithError("no start");
    QCoreApplication::processEvents();

    std::vector<double> waited;
    std::vector<double> gui;
    std::vector<double> call;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadCpuMs();
        (void)rs->moveNext();
        view.fitPhoto();
        call.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!view.isPhotoPending())
            view.Image1->repaint();
        if (view.isPhotoPending()) {
            if (!settle(view)) {
                state.SkipWithError("the photo never came");
                break;
            }
            view.Image1->repaint();
        }
        waited.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        gui.push_back(threadCpuMs() - cpu);
        if (view.Image1->picture().isNull()) {
            state.SkipWithError("no photo shown");
            break;
        }
        state.PauseTiming();
        if (pause > 0) {
            QEventLoop look;
            QTimer::singleShot(pause, &look, &QEventLoop::quit);
            look.exec();
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (waited.empty())
        return;
    state.counters["wait_median_ms"] = percentile(waited, 50);
    state.counters["wait_p90_ms"] = percentile(waited, 90);
    state.counters["gui_cpu_median_ms"] = percentile(gui, 50);
    state.counters["gui_cpu_p90_ms"] = percentile(gui, 90);
    // The move and the fitting alone, as the benchmark of a move measured before previews.
    state.counters["move_fit_median_ms"] = percentile(call, 50);
    state.counters["rows"] = rs->recordCount();
    state.counters["photo_KB"] = double(rs->blobSize(rs->columnIndex(QStringLiteral("照片")))) / 1024;
}

// First, last, first, ...: the longest jumps the record set can make.
void BM_FirstLast(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString folder = bookFor(rows, false);
    mb::AppState appState;
    mb::Form2 view(appState);
    openOn(view, folder);
    mb::Recordset* rs = view.adodc()->recordset();
    std::vector<double> ms;
    bool toLast = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)(toLast ? rs->moveLast() : rs->moveFirst());
        view.fitPhoto();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        toLast = !toLast;
    }
    reportMoves(state, ms, view);
}

// The parts of a move with a 10 MB photo, measured apart: the header read alone, and the scaled decode.
void BM_DecodeLargePhoto(benchmark::State& state)
{
    const QByteArray bytes = largePhotos().first();
    const bool decode = state.range(0) != 0;
    for (auto _ : state) {
        mb::PhotoReader reader(bytes);
        if (decode)
            benchmark::DoNotOptimize(reader.read(QSize(200, 134)));
        else
            benchmark::DoNotOptimize(reader.naturalSize());
    }
    state.counters["photo_KB"] = double(bytes.size()) / 1024;
}

// Reading the bytes of a 10 MB photo column out of the encrypted book, alternating between two rows.
void BM_ReadLargePhoto(benchmark::State& state)
{
    const QString folder = bookFor(200, true);
    mb::Adodc adodc;
    adodc.setSession(&bench::sessionFor(folder));
    adodc.setRecordSource(QStringLiteral("teacher"));
    (void)adodc.refresh();
    mb::Recordset* rs = adodc.recordset();
    const int photo = rs->columnIndex(QStringLiteral("照片"));
    bool forward = true;
    for (auto _ : state) {
        (void)(forward ? rs->moveNext() : rs->movePrevious());
        forward = !forward;
        benchmark::DoNotOptimize(rs->value(photo));
    }
    state.counters["photo_KB"] = double(rs->blobSize(photo)) / 1024;
}

// The photo's part of a move with a preview: the preview read from the book and decoded to the shown size.
void BM_ShowPreview(benchmark::State& state)
{
    const int rows = 100000;
    const QString folder = stretchBookFor(rows);
    setPreviews(folder, rows, true);
    mb::Result<mb::Database> db =
        mb::Database::open(mb::AppPaths(folder).database(), mb::defaultDatabasePassword());
    if (!db)
        qFatal("open failed: %s", qPrintable(db.toString()));
    const qint64 photoSize = largePhotos().first().size();
    qint64 i = 0;
    for (auto _ : state) {
        // Rows alternate between the two photos: every other row has the first one.
        const qint64 id = stretchStart(rows) + (i++ % (kLargeStretch / 2)) * 2;
        mb::Result<std::optional<mb::StoredPreview>> preview = mb::previews::read(*db, QStringLiteral("teacher"), id, photoSize);
        if (!preview || !preview.value()) {
            state.SkipWithError("no preview");
            break;
        }
        benchmark::DoNotOptimize(mb::readPreview(*preview.value(), QSize(200, 134)));
    }
}

// Opening the data control: reads the row ids only.
void BM_Refresh(benchmark::State& state)
{
    const QString folder = bookFor(int(state.range(0)), false);
    mb::Adodc adodc;
    adodc.setSession(&bench::sessionFor(folder));
    adodc.setRecordSource(QStringLiteral("teacher"));
    (void)adodc.refresh();
    for (auto _ : state) {
        if (const mb::Status s = adodc.refresh(); !s)
            state.SkipWithError("refresh failed");
    }
}

} // namespace

BENCHMARK(BM_MoveUntilPainted)
    ->ArgNames({"rows", "large", "previews", "pause"})
    ->Args({1000, 0, 1, 0})
    ->Args({100000, 0, 1, 0})
    ->Args({1000, 1, 1, 0})
    ->Args({100000, 1, 1, 0})
    ->Args({1000, 1, 0, 0})
    ->Args({100000, 1, 0, 0})
    ->Args({100000, 1, 0, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kLargeStretch - 2);
BENCHMARK(BM_ShowPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLast)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_DecodeLargePhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runWithApplication(argc, argv);
}
