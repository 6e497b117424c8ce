// The class directory at 100,000 people: making keys (ICU's readings looked up), filtering them per keystroke, the
// book side (making the key table for an older book, finding stale rows, loading, one save), and the window as a person
// meets it: opened until its first screenful is drawn, a keystroke until the list is drawn again, and the memory
// it holds, at 10,000, 100,000 and 1,000,000 people.

#include "BenchSupport.h"
#include "QtBenchMain.h"

#include "core/common/Settings.h"
#include "core/people/ClassDirectory.h"
#include "core/people/DirectoryModel.h"
#include "core/people/PersonKeyStore.h"
#include "core/people/PinyinKeys.h"
#include "gui/people/DirectoryWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

constexpr int kPeople = 100000;
constexpr int kPhotoBytes = 4 * 1024;

// Names drawn like a real register: common surnames (some polyphonic, some of two characters), one or two given
// characters, a Latin name now and then. The same names on every run, one after another, so a book of a million
// people is seeded without holding a million names.
class NameSource {
public:
    QString next()
    {
        if (m_random() % 200 == 0)
            return QStringLiteral("Anna%1").arg(m_given[m_random() % m_given.size()]);
        QString name = m_surnames[m_random() % m_surnames.size()];
        const int length = 1 + int(m_random() % 2);
        for (int k = 0; k < length; ++k)
            name += m_given[m_random() % m_given.size()];
        return name;
    }

private:
    const QStringList m_surnames = QStringLiteral("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 "
                                                  "许 韩 冯 邓 曹 彭 曾 萧 田 董 袁 潘 于 蒋 蔡 余 杜 叶 程 苏 魏 吕 丁 任 沈 "
                                                  "单 乐 解 查 区 朴 仇 欧阳 司马 诸葛 上官 长孙")
                                       .split(QLatin1Char(' '));
    const QString m_given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬"
                                           "鹏辉波宁婷雪琳晨浩宇子涵梓轩欣怡思雨博文佳一诺俊熙睿");
    std::mt19937 m_random{20240601};
};

QStringList makeNames(int count)
{
    NameSource source;
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names << source.next();
    return names;
}

const QStringList& names()
{
    static const QStringList list = makeNames(kPeople);
    return list;
}

// Numbers spread like real ones, so a digit query finds some people, not all.
QString mobileOf(int i)
{
    return QStringLiteral("139%1").arg((qint64(i) * 7919 + 12345) % 100000000, 8, 10, QLatin1Char('0'));
}

QString phoneOf(int i)
{
    return QStringLiteral("010-%1").arg((qint64(i) * 104729 + 6789) % 100000000, 8, 10, QLatin1Char('0'));
}

const QList<mb::PersonKeys>& keys()
{
    static const QList<mb::PersonKeys> list = [] {
        QList<mb::PersonKeys> out;
        out.reserve(kPeople);
        const mb::PinyinKeyMaker& maker = mb::PinyinKeyMaker::shared();
        for (int i = 0; i < kPeople; ++i)
            out << maker.keys(names()[i], {phoneOf(i), mobileOf(i), QString::number(10000 + i)});
        return out;
    }();
    return list;
}

const mb::ClassDirectory& directory()
{
    static const mb::ClassDirectory d = [] {
        QList<mb::Person> people;
        people.reserve(kPeople);
        for (int i = 0; i < kPeople; ++i) {
            mb::Person p;
            p.kind = mb::PersonKind::Classmate;
            p.rowId = i + 1;
            p.name = names()[i];
            p.birthday = QDate(1990, 1, 1).addDays(i % 3650);
            p.keys = keys()[i];
            people << std::move(p);
        }
        return mb::ClassDirectory(std::move(people));
    }();
    return d;
}

// Fills a book with `count` classmates with birthdays, numbers and photos of `photoBytes` bytes: one prepared insert,
// one transaction, the values made as they go.
void seedClassmates(const mb::AppPaths& paths, int count, int photoBytes)
{
    mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
    if (!db || !db->exec(QStringLiteral("BEGIN")))
        std::abort();
    mb::Result<mb::Statement> insert = db->prepare(QStringLiteral(
        "INSERT INTO class (姓名, 性别, 学号, 生日, QQ, 电话, 手机, 同学赠言, 照片) VALUES (?, '男', ?, ?, ?, ?, ?, "
        "'前程似锦', ?)"));
    if (!insert)
        std::abort();
    NameSource source;
    QByteArray photo(photoBytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
    const QDate first(1990, 1, 1);
    for (int i = 0; i < count; ++i) {
        // Each photo differs from the last, as real ones do, without drawing all of its bytes again.
        std::memcpy(photo.data(), &i, sizeof i);
        (void)insert->reset();
        (void)insert->bind(1, source.next());
        (void)insert->bind(2, QString::number(20000000 + i));
        (void)insert->bind(3, first.addDays(i % 3650).toString(Qt::ISODate));
        (void)insert->bind(4, QString::number(10000 + i));
        (void)insert->bind(5, phoneOf(i));
        (void)insert->bind(6, mobileOf(i));
        (void)insert->bind(7, photo);
        if (!insert->run())
            std::abort();
    }
    if (!db->exec(QStringLiteral("COMMIT")))
        std::abort();
}

// Photos of a million people at full size would make a book of gigabytes that only the first open's index reads;
// above 100,000 people they are smaller.
int photoBytesFor(int count)
{
    return count > kPeople ? 512 : kPhotoBytes;
}

// A book of `count` classmates made once, without keys: an older book.
QString olderBook(int count = kPeople)
{
    const QString folder = bench::cachedAppFolder(QStringLiteral("people-%1").arg(count), [count](const mb::AppPaths& paths) {
        seedClassmates(paths, count, photoBytesFor(count));
    });
    return mb::AppPaths(folder).database();
}

// A book with its key table made, for the benchmarks of an everyday open; it is the book of the folder it is in.
// Seeded on its own rather than copied from the older book, which no benchmark needs at a million people.
QString bookWithKeys(int count = kPeople)
{
    const QString folder =
        bench::cachedAppFolder(QStringLiteral("people-%1-with-keys").arg(count), [count](const mb::AppPaths& paths) {
            seedClassmates(paths, count, photoBytesFor(count));
            mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
            if (!db || !mb::refreshPersonKeys(db.value()))
                qFatal("cannot make the keys");
        });
    return mb::AppPaths(folder).database();
}

mb::Database openBook(const QString& path)
{
    mb::Result<mb::Database> db = mb::Database::open(path, mb::defaultDatabasePassword());
    if (!db)
        qFatal("open failed: %s", qPrintable(db.toString()));
    return std::move(db.value());
}

const char* const kQueries[] = {"w", "wang", "wxm", "xiaom", "shan", "子涵", "6234", "zzzz"};

// Keys for 100,000 names, as the first open of an older book makes them, by a maker of its own: its table starts
// empty, so the first round reads each character through ICU once. maker_ms: making it, which in a process's first
// maker is ICU compiling its Han-Latin rules (it keeps them for later makers); this benchmark comes first, so run
// alone or with the rest it gets the first.
void BM_MakeKeys(benchmark::State& state)
{
    const QStringList& list = names();
    QElapsedTimer making;
    making.start();
    const mb::PinyinKeyMaker maker;
    state.counters["maker_ms"] = double(making.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        for (const QString& name : list)
            benchmark::DoNotOptimize(maker.syllables(name));
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}

// One keystroke over 100,000 keys: the match alone.
void BM_FilterKeys(benchmark::State& state)
{
    const QList<mb::PersonKeys>& all = keys();
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    state.SetLabel(kQueries[state.range(0)]);
    qsizetype found = 0;
    for (auto _ : state) {
        const mb::PersonQuery q(query);
        found = 0;
        for (const mb::PersonKeys& k : all)
            found += q.matches(k) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// One keystroke as the directory runs it: match, in pinyin order, into a list of rows.
void BM_SelectDirectory(benchmark::State& state)
{
    const mb::ClassDirectory& d = directory();
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    state.SetLabel(kQueries[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.select(query));
}

void BM_ComingBirthdays(benchmark::State& state)
{
    const mb::ClassDirectory& d = directory();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.select(QString(), mb::BirthdayFilter::ComingDays, QDate(2024, 12, 20)));
}

// Sorting 100,000 names in pinyin order, once per load.
void BM_PinyinOrder(benchmark::State& state)
{
    QList<mb::Person> people;
    for (int i = 0; i < kPeople; ++i) {
        mb::Person p;
        p.name = names()[i];
        people << p;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mb::ClassDirectory(people));
}

// The first open of an older book: the directory's indexes, then 100,000 key rows.
void BM_MakeKeyTableForOlderBook(benchmark::State& state)
{
    const QString copy = bench::cacheFolder() + QStringLiteral("/people-refresh.mdb");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        if (!QFile::copy(olderBook(), copy))
            state.SkipWithError("cannot copy the book");
        mb::Database db = openBook(copy);
        state.ResumeTiming();
        if (!mb::ensurePersonKeyStorage(db))
            state.SkipWithError("indexes failed");
        int reports = 0;
        mb::Result<mb::KeyRefresh> r = mb::refreshPersonKeys(db, [&](int, int) {
            ++reports;
            return true;
        });
        if (!r || r->made != kPeople)
            state.SkipWithError("refresh failed");
        state.counters["progress_reports"] = reports;
    }
    QFile::remove(copy);
}

// The indexes alone: the part of the first open that reads every record.
void BM_MakeDirectoryIndexes(benchmark::State& state)
{
    const QString copy = bench::cacheFolder() + QStringLiteral("/people-index.mdb");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        if (!QFile::copy(olderBook(), copy))
            state.SkipWithError("cannot copy the book");
        mb::Database db = openBook(copy);
        state.ResumeTiming();
        if (!mb::ensurePersonKeyStorage(db))
            state.SkipWithError("indexes failed");
    }
    QFile::remove(copy);
}

// Every later open: look for stale rows (none), then read the directory.
void BM_FindStaleKeys(benchmark::State& state)
{
    mb::Database db = openBook(bookWithKeys());
    for (auto _ : state) {
        mb::Result<mb::StaleKeys> stale = mb::findStalePersonKeys(db);
        if (!stale || !stale->stale.isEmpty())
            state.SkipWithError("unexpected stale rows");
    }
}

void BM_LoadDirectory(benchmark::State& state)
{
    mb::Database db = openBook(bookWithKeys());
    for (auto _ : state) {
        mb::Result<mb::ClassDirectory> d = mb::ClassDirectory::load(db);
        if (!d || d->size() != kPeople)
            state.SkipWithError("load failed");
    }
}

// The save path's call for one record.
void BM_UpdateOneKey(benchmark::State& state)
{
    mb::Database db = openBook(bookWithKeys());
    qint64 row = 1;
    for (auto _ : state) {
        if (!mb::updatePersonKey(db, mb::PersonKind::Classmate, row))
            state.SkipWithError("update failed");
        row = row % kPeople + 1;
    }
}

// ---------------------------------------------------------------- the window

// Waits until the widget has been painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    bool wait()
    {
        QElapsedTimer timeout;
        timeout.start();
        while (!m_painted && timeout.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    QWidget* m_widget;
    bool m_painted = false;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Memory freed by the last iteration goes back to the system, so the next reading starts from what is really held.
double trimmedMemoryMB()
{
    malloc_trim(0);
    return bench::currentMemoryMB();
}

// Opening the directory on a book of range(0) people with their keys made, until its first screenful of rows is
// drawn: the connection, the load, the model and the first paint. As in the program, the book has been opened once
// before (the main window opens it at start) and the window is opened again and again. Also the memory the open
// window holds above what the process held before, and the peak on the way; run each size in a process of its own
// (--benchmark_filter=BM_OpenDirectoryWindow/10000/) so that one size's leftovers do not count for the other.
void BM_OpenDirectoryWindow(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString book = bookWithKeys(count);
    mb::BookSession session(mb::AppPaths(QFileInfo(book).path()), mb::defaultDatabasePassword());
    // The book opened once, and the program's fonts, ICU's data and the window's classes in use, as in a running
    // program.
    {
        mb::DirectoryWindow warm(session);
        (void)warm.reload();
        warm.show();
        PaintWatch painted(warm.table->viewport());
        (void)painted.wait();
    }
    std::vector<double> held;
    std::vector<double> peak;
    double directoryBytes = 0;
    for (auto _ : state) {
        const double before = trimmedMemoryMB();
        bench::resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<mb::DirectoryWindow>(session);
        if (!window->reload()) {
            state.SkipWithError("reload failed");
            break;
        }
        PaintWatch painted(window->table->viewport());
        window->resize(900, 700);
        window->show();
        if (!painted.wait()) {
            state.SkipWithError("never drawn");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (window->table->model()->rowCount() != count)
            state.SkipWithError("not everyone listed");
        directoryBytes = double(static_cast<mb::DirectoryModel*>(window->table->model())->directory().bytes());
        peak.push_back(bench::peakMemoryMB() - before);
        // What the open window keeps: the load's buffers, freed, go back to the system first.
        held.push_back(trimmedMemoryMB() - before);
        window.reset();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["people"] = count;
    state.counters["held_MB"] = median(held);
    state.counters["peak_MB"] = median(peak);
    // What the directory itself holds, by its own count.
    state.counters["directory_MB"] = directoryBytes / (1024 * 1024);
}

// Where an open's time goes, step by step, at 100,000 people: the connection (its key derivation), the load, the
// model and the first paint.
void BM_OpenDirectorySteps(benchmark::State& state)
{
    const QString book = bookWithKeys();
    double connect = 0, load = 0, model = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        mb::Result<mb::Database> db = mb::Database::open(book, mb::defaultDatabasePassword());
        if (!db) {
            state.SkipWithError("open failed");
            break;
        }
        connect += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        mb::Result<mb::ClassDirectory> directory = mb::ClassDirectory::loadWithKeys(db.value());
        if (!directory) {
            state.SkipWithError("load failed");
            break;
        }
        load += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        mb::DirectoryModel rows;
        rows.setDirectory(std::move(directory.value()), std::make_shared<mb::BookPersonTexts>(std::move(db.value())));
        for (int row = 0; row < 30; ++row)
            benchmark::DoNotOptimize(rows.index(row, mb::DirectoryModel::NameColumn).data());
        model += double(clock.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["connect_ms"] = connect / n;
    state.counters["load_ms"] = load / n;
    state.counters["model_and_first_rows_ms"] = model / n;
}

// One keystroke in the open window on range(0) people: the filter and the list drawn again, with the text of the
// rows now in view. Typing and deleting several queries; the median and the worst show beside the mean, and the
// worst keystroke's processor time, which other programs on the machine do not lengthen.
void BM_KeystrokeInWindow(benchmark::State& state)
{
    mb::BookSession session(mb::AppPaths(QFileInfo(bookWithKeys(int(state.range(0)))).path()),
                            mb::defaultDatabasePassword());
    mb::DirectoryWindow window(session);
    if (!window.reload()) {
        state.SkipWithError("reload failed");
        return;
    }
    window.resize(900, 700);
    window.show();
    PaintWatch painted(window.table->viewport());
    (void)painted.wait();
    // Each typed query is typed a character at a time, then deleted a character at a time.
    QStringList texts;
    for (const char* typed : {"wangxm", "xiaom", "shantf", "6234", "zzzz"}) {
        const QString query = QString::fromUtf8(typed);
        for (qsizetype n = 1; n <= query.size(); ++n)
            texts << query.left(n);
        for (qsizetype n = query.size() - 1; n >= 0; --n)
            texts << query.left(n);
    }
    texts << QStringLiteral("子") << QStringLiteral("子涵") << QStringLiteral("子") << QString();
    std::vector<double> times;
    std::vector<double> cpuTimes; // this thread's processor time: what other programs on the machine do not add
    QString worst;
    qsizetype next = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        const double cpuBefore = threadCpuSeconds();
        clock.start();
        window.searchBox->setText(texts[next]);
        window.table->viewport()->repaint();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        cpuTimes.push_back(threadCpuSeconds() - cpuBefore);
        state.SetIterationTime(seconds);
        if (times.empty() || seconds > *std::max_element(times.begin(), times.end()))
            worst = texts[next];
        times.push_back(seconds);
        next = (next + 1) % texts.size();
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2] * 1000;
        state.counters["worst_ms"] = times.back() * 1000;
        state.counters["worst_cpu_ms"] = *std::max_element(cpuTimes.begin(), cpuTimes.end()) * 1000;
        state.SetLabel(("worst: \"" + worst.toStdString() + "\"").c_str());
    }
}

} // namespace

BENCHMARK(BM_MakeKeys)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FilterKeys)->DenseRange(0, std::size(kQueries) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectDirectory)->DenseRange(0, std::size(kQueries) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComingBirthdays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinyinOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MakeDirectoryIndexes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MakeKeyTableForOlderBook)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindStaleKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOneKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDirectorySteps)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenDirectoryWindow)
    ->Arg(10000)
    ->Arg(kPeople)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_KeystrokeInWindow)->Arg(kPeople)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

int main(int argc, char** argv)
{
    return bench::runWithApplication(argc, argv);
}
