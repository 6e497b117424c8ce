// Confirming a new teacher with a 50 MB camera-sized JPEG through the main window, as the user does it: the photo is
// streamed into the book, its preview and screen copy are made, the record is stored and shown again with its
// photo. Against the C API streaming the same file into a new row of the same kind of book in one transaction (the
// goal: at most 1.2 times that), against copying the file, and with the peak memory over the idle figure.

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "FakeFileDialogs.h"
#include "FakeMediaPlayer.h"
#include "FakePrompt.h"
#include "FakeShell.h"

#include "gui/shell/MDIForm1.h"
#include "core/storage/BookSession.h"
#include "gui/views/ImageBox.h"
#include "gui/views/RecordView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A camera-sized JPEG of about 50 MB: fine noise is what makes a photo this large.
QString fiftyMegabyteJpeg(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    QImage image(7200, 5400, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = rng.generate() | 0xff000000u;
    }
    if (!image.save(path, "JPEG", 96))
        std::abort();
    return path;
}

void BM_ConfirmWith50MBPhoto(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString photo = fiftyMegabyteJpeg(dir);
    const QString app = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    mb::FakePrompt prompt;
    mb::FakeFileDialogs dialogs;
    mb::FakeShell shell;
    mb::FakeMediaPlayer player;
    mb::BookSession session(mb::AppPaths(app), mb::defaultDatabasePassword());
    mb::MDIForm1 window(session, {prompt, dialogs, shell, &player});
    if (!window.MDIForm_Load())
        std::abort();
    window.show();
    window.mnuteacher->trigger();
    mb::RecordView* view = window.view(mb::RecordKind::Teacher);
    QApplication::processEvents();
    double idle = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.mnuadd->trigger();
        view->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("大照片"));
        view->choosePhoto(photo);
        const double base = bench::resetPeakMemory();
        idle = std::max(idle, base);
        state.ResumeTiming();
        window.mnuok->trigger();
        state.PauseTiming();
        peak = std::max(peak, bench::peakMemoryMB() - base);
        if (!prompt.shown.isEmpty() || !view->Image1->hasPicture())
            state.SkipWithError("confirm failed or showed no photo");
        state.ResumeTiming();
    }
    state.counters["idle_MB"] = idle;
    state.counters["peak_over_idle_MB"] = peak;
    state.counters["photo_MB"] = double(QFile(photo).size()) / (1024 * 1024);
}

void BM_StreamJpeg50MB_CApi(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString photo = fiftyMegabyteJpeg(dir);
    const mb::AppPaths paths(dir.filePath(QStringLiteral("app")));
    QDir().mkpath(paths.folder());
    if (!mb::bootstrapStorage(paths, mb::defaultDatabasePassword())) {
        state.SkipWithError("bootstrap failed");
        return;
    }
    sqlite3* db = bench::openRaw(paths.database());
    for (auto _ : state) {
        if (!bench::streamPhotoIntoBook(db, photo))
            state.SkipWithError("store failed");
    }
    sqlite3_close(db);
}

void BM_CopyJpeg50MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString photo = fiftyMegabyteJpeg(dir);
    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    for (auto _ : state) {
        QFile::remove(copy);
        if (!QFile::copy(photo, copy))
            state.SkipWithError("copy failed");
    }
}

} // namespace

BENCHMARK(BM_ConfirmWith50MBPhoto)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StreamJpeg50MB_CApi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyJpeg50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return bench::runWithApplication(argc, argv, {{"BM_ConfirmWith50MBPhoto", "BM_StreamJpeg50MB_CApi", 1.2}});
}
