// Navigation speed of a record view: one move of the record set, with the bound fields shown again, the photo
// read from the book and decoded, and the photo fitted. Books are seeded once into a cache folder and reused:
//   MEMORYBOOK_BENCH_CACHE (default <temp>/memorybook-bench)
// Rows x photo size: 1,000 and 100,000 teachers with 20 KB photos; 200 teachers with 10 MB photos.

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
#include "core/photo/PhotoReader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Makes (once) a book with `rows` teachers whose photos are taken in turn from `photos`.
QString cachedBook(const QString& name, int rows, const QList<QByteArray>& photos)
{
    return bench::cachedAppFolder(name, [&](const mb::AppPaths& paths) {
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.message()));
        std::fprintf(stderr, "seeding %s: %d rows...\n", qPrintable(paths.folder()), rows);
        (void)db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        (void)db->exec(QStringLiteral("BEGIN"));
        mb::Result<mb::Statement> insert = db->prepare(QStringLiteral(
            "INSERT INTO teacher (\"姓名\", \"性别\", \"执教课程\", \"生日\", \"QQ\", \"电话\", \"手机\", \"E-Mail\", "
            "\"工作单位\", \"家庭住址\", \"语音留言\", \"视频留言\", \"恩师留言\", \"备注\", \"照片\") "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        if (!insert)
            qFatal("prepare failed: %s", qPrintable(insert.message()));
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
                qFatal("insert failed: %s", qPrintable(s.message()));
            (void)insert->reset();
            if (i % 20000 == 19999)
                std::fprintf(stderr, "  %d rows\n", i + 1);
        }
        if (const mb::Status s = db->exec(QStringLiteral("COMMIT")); !s)
            qFatal("commit failed: %s", qPrintable(s.message()));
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
    view.adodc()->setConnectionString(mb::Adodc::connectionStringFor(mb::AppPaths(folder).database()));
    view.adodc()->setRecordSource(QStringLiteral("teacher"));
    if (const mb::Status s = view.adodc()->refresh(); !s)
        qFatal("refresh failed: %s", qPrintable(s.message()));
}

// Next, next, ... through the book (back to the first row at the end), as a user holding the button.
void BM_MoveNext(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const bool large = state.range(1) != 0;
    const QString folder = bookFor(rows, large);
    mb::AppState appState;
    mb::Form2 view(appState);
    openOn(view, folder);
    view.show();
    view.Form_Activate();
    mb::Recordset* rs = view.adodc()->recordset();
    // Start in the middle of the book so that rows near either end are not favoured.
    {
        const QSignalBlocker quiet(rs);
        for (int i = 0; i < rows / 2; ++i)
            (void)rs->moveNext();
    }
    emit rs->currentChanged();

    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)rs->moveNext();
        if (rs->eof())
            (void)rs->moveFirst();
        view.fitPhoto();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        if (!view.Image1->hasPicture())
            state.SkipWithError("no photo shown");
    }
    reportMoves(state, ms, view);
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
    adodc.setConnectionString(mb::Adodc::connectionStringFor(mb::AppPaths(folder).database()));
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

// Opening the data control: reads the row ids only.
void BM_Refresh(benchmark::State& state)
{
    const QString folder = bookFor(int(state.range(0)), false);
    mb::Adodc adodc;
    adodc.setConnectionString(mb::Adodc::connectionStringFor(mb::AppPaths(folder).database()));
    adodc.setRecordSource(QStringLiteral("teacher"));
    (void)adodc.refresh();
    for (auto _ : state) {
        if (const mb::Status s = adodc.refresh(); !s)
            state.SkipWithError("refresh failed");
    }
}

} // namespace

BENCHMARK(BM_MoveNext)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);
BENCHMARK(BM_FirstLast)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_DecodeLargePhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runWithApplication(argc, argv);
}
