// A roster of a million people imported through the main window, as the user does it: the command, the file chosen,
// the preview and check, the import with the rows in error stored without their bad values. Reports the whole time,
// the peak memory over the window's idle figure, what the process holds after the dialog closes, and how long after
// the import has stored the rows the classmate view, open beside it, shows its first record with the window's thread
// free again.

#include "BenchRoster.h"
#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "FakeExchangeServices.h"
#include "FakeFileDialogs.h"
#include "FakeMediaPlayer.h"
#include "FakePrompt.h"
#include "FakeShell.h"

#include "core/storage/BookSession.h"
#include "gui/exchange/RosterImportDialog.h"
#include "gui/shell/MDIForm1.h"
#include "gui/views/RecordView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ImportRoster1MInTheWindow(benchmark::State& state)
{
    const QString roster = bench::largeRosterFile();
    double seconds = 0;
    double peak = 0;
    double held = 0;
    double viewMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(bench::cacheFolder() + QStringLiteral("/window-XXXXXX"));
        mb::FakePrompt prompt;
        mb::FakeFileDialogs dialogs;
        mb::FakeShell shell;
        mb::FakeMediaPlayer player;
        mb::FakeSaveDialogs saveDialogs;
        mb::BookSession session(mb::AppPaths(dir.path()), mb::defaultDatabasePassword());
        mb::MDIForm1 window(session, {prompt, dialogs, shell, &player, nullptr, &saveDialogs});
        if (!window.MDIForm_Load())
            std::abort();
        window.show();
        window.mnustudent->trigger();
        mb::RecordView* view = window.view(mb::RecordKind::Classmate);
        const QLineEdit* name = view ? view->findChild<QLineEdit*>(QStringLiteral("Text1")) : nullptr;
        if (!name)
            std::abort();
        QApplication::processEvents();
        const double baseline = bench::resetPeakMemory();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        qint64 storedAt = -1;
        // The import's result box comes up once every row is stored; the view is read again after it.
        prompt.whenShown = [&](const mb::FakePrompt::Shown& shown) {
            if (shown.kind == mb::FakePrompt::Shown::Kind::Message && shown.text.startsWith(QStringLiteral("导入了")))
                storedAt = timer.nsecsElapsed();
        };
        dialogs.files.enqueue(roster);
        window.findChild<QAction*>(QStringLiteral("actionImportRoster"))->trigger();
        auto* dialog = window.findChild<mb::RosterImportDialog*>();
        if (!dialog)
            std::abort();
        prompt.answers.enqueue(mb::Prompt::Answer::Yes);
        if (!dialog->importRows() || storedAt < 0)
            std::abort();
        while (name->text().isEmpty())
            QApplication::processEvents();
        QApplication::processEvents(); // drawn
        viewMs = double(timer.nsecsElapsed() - storedAt) / 1e6;
        if (name->text() != QStringLiteral("同学0"))
            std::abort();
        seconds = double(timer.nsecsElapsed()) / 1e9;
        peak = bench::peakMemoryMB() - baseline;

        state.PauseTiming();
        delete dialog; // as it is on closing, once its check again on a worker has ended
        QApplication::processEvents();
        held = bench::resetPeakMemory() - baseline;
        window.close();
        state.ResumeTiming();
    }
    state.counters["import_s"] = seconds;
    state.counters["peak_MB"] = peak;
    state.counters["held_MB"] = held;
    state.counters["view_after_store_ms"] = viewMs;
}

} // namespace

// The counters are the last run's: the first also loads what a process loads once (fonts for the preview, the key
// maker's tables), some 45 MB that stay for the program's life whatever the roster's size.
BENCHMARK(BM_ImportRoster1MInTheWindow)->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv)
{
    return bench::runWithApplication(argc, argv);
}
