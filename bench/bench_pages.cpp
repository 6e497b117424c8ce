// Gathering classmates' pages into the book: planning (reading and checking every page) and applying (the backup,
// then one transaction), with the peak memory of the two. Each run makes a fresh book and its filled pages first,
// outside the timing.

#include "BenchSupport.h"

#include "core/pages/Gathering.h"
#include "core/pages/PageBook.h"
#include "core/pages/PageFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace mb;
using namespace mb::pages;

// Holds the three temporary folders and the open session, so one reset removes them together; the
// session is declared last, so it is destroyed before the folders it works in.
struct FilledPages {
    QTemporaryDir app;
    QTemporaryDir pages;
    QTemporaryDir scratch;
    std::unique_ptr<BookSession> session;
};

// A book of `count` classmates, each invited and each page filled: every fillable value and a photo of
// `photoBytes` random bytes.
std::unique_ptr<FilledPages> fill(int count, qsizetype photoBytes)
{
    auto made = std::make_unique<FilledPages>();
    const AppPaths paths(made->app.path());
    // Every setup failure aborts the process, so a run never reports times for a book that was
    // only partly made.
    if (!bootstrapStorage(paths, defaultDatabasePassword()))
        std::abort();
    made->session = std::make_unique<BookSession>(paths, defaultDatabasePassword());
    if (!made->session->open())
        std::abort();
    Database& db = *made->session->writer();
    QList<InviteRequest> requests;
    // All rows go in through one prepared insert inside one write transaction, reset before each
    // row; a failed bind or run returns its status and the whole fill aborts.
    if (!db.inWriteTransaction([&]() -> Status {
            Result<Statement> insert = db.prepare(QStringLiteral("INSERT INTO class (\"姓名\", \"手机\") VALUES (?, ?)"));
            if (!insert)
                return insert.status();
            for (int i = 0; i < count; ++i) {
                (void)insert->reset();
                // The name is zero-padded to four digits and the number is not, so row 7 gives
                // 同学0007 and 13800007.
                if (Status s = insert->bindAll({QStringLiteral("同学%1").arg(i, 4, 10, QLatin1Char('0')),
                                                QStringLiteral("1380000%1").arg(i)});
                    !s)
                    return s;
                if (Status s = insert->run(); !s)
                    return s;
                // Each new row id becomes an invite request with an empty second member.
                requests << InviteRequest{db.lastInsertRowId(), {}};
            }
            return Status::ok();
        }))
        std::abort();
    // Few key rounds: the pages are written here, not timed; gathering never derives a key.
    Result<QList<Invitation>> invited = invite(*made->session, requests, made->pages.path(), {kMinIterations});
    if (!invited)
        std::abort();
    QByteArray photo(photoBytes, Qt::Uninitialized);
    // Seed 7 gives the same photo on every run; fillRange writes photoBytes / 4 words, and both
    // sizes used here divide by four, so every byte is written.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(photo.data()), photoBytes / 4);
    for (const Invitation& inv : invited.value()) {
        Result<PageContent> page = openPage(inv.file, inv.code, made->scratch.path());
        if (!page)
            std::abort();
        // The three skipped columns get no generic text; 性别 and 生日 are set just below, and
        // inserting 性别 replaces whatever value the loop gave it.
        for (const QString& column : fillableColumns()) {
            if (column != QStringLiteral("生日") && column != QStringLiteral("语音留言") &&
                column != QStringLiteral("视频留言"))
                page->values.insert(column, column.left(2) + QString::number(inv.file.size()));
        }
        page->values.insert(QStringLiteral("性别"), QStringLiteral("女"));
        page->values.insert(QStringLiteral("生日"), QStringLiteral("1990-3-7"));
        page->photo = photo;
        // Each page is saved with the code it was opened with, which is why planning is expected
        // to find every page Changed.
        if (!savePage(inv.file, inv.code, page.value()))
            std::abort();
    }
    return made;
}

void gather(benchmark::State& state, int count, qsizetype photoBytes)
{
    double planMs = 0, applyMs = 0, planPeak = 0, applyPeak = 0;
    for (auto _ : state) {
        // Building the book and its pages runs paused; the value resetPeakMemory returns becomes
        // the baseline, so planPeak counts only what planning adds.
        state.PauseTiming();
        std::unique_ptr<FilledPages> pages = fill(count, photoBytes);
        const double before = bench::resetPeakMemory();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        Result<GatheringPlan> plan = planGathering(*pages->session, pages->pages.path(), pages->scratch.path());
        if (!plan)
            std::abort();
        // Nanoseconds divided by 1e6 give milliseconds: 2,500,000 ns is 2.5 ms.
        planMs = double(timer.nsecsElapsed()) / 1e6;
        planPeak = bench::peakMemoryMB() - before;
        QHash<QString, PageChoice> choices;
        // Any page not marked Changed aborts; each changed page is accepted with a choice whose
        // first member is true.
        for (const PlannedPage& page : plan->pages) {
            if (page.state != PageState::Changed)
                std::abort();
            choices.insert(page.file, PageChoice{true, {}, {}});
        }
        // The peak is reset again while paused, so applyPeak leaves out what planning reached.
        state.PauseTiming();
        const double beforeApply = bench::resetPeakMemory();
        state.ResumeTiming();
        timer.restart();
        Result<GatheringDone> done = applyGathering(*pages->session, plan.value(), choices);
        // Apply must report exactly one gathered page per classmate.
        if (!done || done->pages != count)
            std::abort();
        applyMs = double(timer.nsecsElapsed()) / 1e6;
        applyPeak = bench::peakMemoryMB() - beforeApply;

        state.PauseTiming();
        // The fixtures and their folders are removed while paused, so deleting them is not counted
        // in the timing.
        pages.reset();
        state.ResumeTiming();
    }
    // The counters hold the last iteration's values; with Iterations(1) there is only one
    // iteration.
    state.counters["pages"] = count;
    state.counters["plan_ms"] = planMs;
    state.counters["apply_ms"] = applyMs;
    state.counters["plan_peak_MB"] = planPeak;
    state.counters["apply_peak_MB"] = applyPeak;
    std::printf("gathered %d pages with %lld-byte photos: plan %.0f ms (peak +%.1f MB), apply %.0f ms (peak +%.1f MB)\n",
                count, static_cast<long long>(photoBytes), planMs, planPeak, applyMs, applyPeak);
}

// Budget: 5 s.
void BM_Gather50PagesWith5MBPhotos(benchmark::State& state)
{
    // 5 * 1000 * 1000 is 5,000,000 bytes, a decimal megabyte count.
    gather(state, 50, 5 * 1000 * 1000);
}

// Budget: 30 s for 500, and a peak that does not grow with the count (compare 100 with 500).
void BM_GatherPages(benchmark::State& state)
{
    gather(state, int(state.range(0)), 20 * 1000);
}

} // namespace

BENCHMARK(BM_Gather50PagesWith5MBPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);
// Runs once at 100 pages and once at 500, each with 20,000-byte photos, so the two peaks can be
// compared.
BENCHMARK(BM_GatherPages)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // The QCoreApplication is made first and lives through every benchmark run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library does not recognise ends the program with status 1 before
    // anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
