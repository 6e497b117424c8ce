// A hostile book browsed through every row of every view (a NUL in a name, bad UTF-8, text and numbers in photo
// columns, bad dates, names leading out of the media folders, huge and progressive pictures, a million-character
// memo): the time of the whole walk and the peak memory it takes. The budget is 5 s for the walk and 200 MB of
// peak memory above the start; the label says whether a run kept to it. The same book printed whole as a PDF (the
// memo alone fills hundreds of pages): 30 s and 300 MB. And a text of one long paragraph imported into the school
// introduction until the editor has laid it out: a few seconds.
#include "BenchSupport.h"
#include "HostileBook.h"
#include "QtBenchMain.h"

#include "core/book/BookWriter.h"
#include "core/book/DatabaseBookSource.h"
#include "core/storage/Adodc.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Recordset.h"
#include "FakeFileDialogs.h"
#include "FakePrompt.h"
#include "gui/intro/Form1.h"
#include "gui/views/Form2.h"
#include "gui/views/Form3.h"
#include "gui/views/Form4.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

constexpr double kBudgetSeconds = 5.0;
constexpr double kBudgetMB = 200.0;

void BM_BrowseHostileBook(benchmark::State& state)
{
    QTemporaryDir dir;
    const mb::AppPaths paths(dir.path());
    if (!mb::bootstrapStorage(paths, mb::defaultDatabasePassword()))
        state.SkipWithError("bootstrap failed");
    const int rows = hostile::fill(paths);
    mb::BookSession session(paths, mb::defaultDatabasePassword());
    if (!session.open())
        state.SkipWithError("open failed");
    mb::AppState app;
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        const double base = bench::resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        int browsed = 0;
        for (int form = 2; form <= 4; ++form) {
            std::unique_ptr<mb::RecordView> view;
            if (form == 2)
                view = std::make_unique<mb::Form2>(app);
            else if (form == 3)
                view = std::make_unique<mb::Form3>(app);
            else
                view = std::make_unique<mb::Form4>(app);
            view->adodc()->setSession(&session);
            view->adodc()->setRecordSource(view->tableName());
            if (!view->adodc()->refresh())
                state.SkipWithError("cannot open a view");
            view->show();
            mb::Recordset* rs = view->adodc()->recordset();
            for (mb::Status s = rs->moveFirst(); s && !rs->eof(); s = rs->moveNext()) {
                view->fitPhoto();
                QApplication::processEvents();
                ++browsed;
            }
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = bench::peakMemoryMB() - base;
        if (browsed != rows)
            state.SkipWithError("not every row was browsed");
    }
    state.counters["rows"] = rows;
    state.counters["peak_MB"] = peak;
    state.SetLabel(seconds <= kBudgetSeconds && peak <= kBudgetMB ? "within budget (5 s, 200 MB)"
                                                                   : "OVER BUDGET (5 s, 200 MB)");
}

void BM_PrintHostileBook(benchmark::State& state)
{
    constexpr double kPrintSeconds = 30.0;
    constexpr double kPrintMB = 300.0;
    QTemporaryDir dir;
    const mb::AppPaths paths(dir.path());
    if (!mb::bootstrapStorage(paths, mb::defaultDatabasePassword()))
        state.SkipWithError("bootstrap failed");
    hostile::fill(paths);
    double seconds = 0;
    double peak = 0;
    int pages = 0;
    for (auto _ : state) {
        auto source = mb::DatabaseBookSource::open(mb::BookSession(paths, mb::defaultDatabasePassword()));
        if (!source) {
            state.SkipWithError("cannot open the book");
            break;
        }
        const double base = bench::resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        const mb::BookOutcome made = mb::exportBookPdf(*source.value(), dir.filePath(QStringLiteral("book.pdf")), {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = bench::peakMemoryMB() - base;
        if (!made.isOk())
            state.SkipWithError("the book was not printed");
        pages = made.pages;
    }
    state.counters["pages"] = pages;
    state.counters["peak_MB"] = peak;
    state.SetLabel(seconds <= kPrintSeconds && peak <= kPrintMB ? "within budget (30 s, 300 MB)"
                                                                 : "OVER BUDGET (30 s, 300 MB)");
}

// range(0): characters of the paragraph; range(1): 0 letters with nowhere to break a line, 1 Chinese.
void BM_ImportLongParagraph(benchmark::State& state)
{
    QTemporaryDir dir;
    QString text;
    text.reserve(state.range(0));
    for (qsizetype i = 0; i < state.range(0); ++i)
        text += state.range(1) == 0 ? QChar(char16_t(u'a' + i % 26)) : QChar(char16_t(0x4e00 + i % 3000));
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        state.SkipWithError("cannot write the text");
    file.close();
    mb::FakePrompt prompt;
    mb::FakeFileDialogs dialogs;
    for (auto _ : state) {
        mb::Form1 form(dir.path(), prompt, dialogs);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.show();
        dialogs.files.enqueue(path);
        form.Command2_Click();
        QApplication::processEvents();
    }
    state.SetLabel(state.range(1) == 0 ? "letters" : "chinese");
}

} // namespace

BENCHMARK(BM_ImportLongParagraph)
    ->Args({300'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_BrowseHostileBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintHostileBook)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    return bench::runWithApplication(argc, argv);
}
