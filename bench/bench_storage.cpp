// The record set against the bare SQLCipher C API on the same large book.

#include "core/common/Settings.h"
#include "BenchRatios.h"
#include "BenchSupport.h"

#include "core/edit/PhotoField.h"
#include "core/storage/Adodc.h"
#include "core/storage/Database.h"
#include "core/storage/Recordset.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRows = 100000;
constexpr int kPhotoBytes = 20 * 1024;

QString bigBook()
{
    static const QString folder = bench::ensureTeacherBook(kRows, kPhotoBytes);
    return folder;
}

using bench::openRaw;

const char* kFieldColumns = "姓名, 性别, 执教课程, 生日, QQ, 电话, 手机, \"E-Mail\", 工作单位, 家庭住址, 语音留言, 视频留言, "
                            "恩师留言, 备注, length(照片)";

void readFields(mb::Recordset* rs, benchmark::State& state)
{
    for (int c = 0; c < rs->table()->columns.size(); ++c) {
        if (rs->table()->columns[c].type == mb::ColumnType::LongBinary) {
            benchmark::DoNotOptimize(rs->blobSize(c));
            continue;
        }
        mb::Result<QVariant> v = rs->value(c);
        if (!v)
            state.SkipWithError("field read failed");
        benchmark::DoNotOptimize(v);
    }
}

// Opening the book and its teacher table: the session's connection and key check, and the row ids.
void BM_OpenTeacherTable(benchmark::State& state)
{
    const mb::AppPaths paths(bigBook());
    bench::resetPeakMemory();
    for (auto _ : state) {
        mb::BookSession session(paths, mb::defaultDatabasePassword());
        if (!session.open())
            state.SkipWithError("open failed");
        mb::Adodc adodc;
        adodc.setSession(&session);
        adodc.setRecordSource(QStringLiteral("teacher"));
        if (!adodc.refresh())
            state.SkipWithError("refresh failed");
        benchmark::DoNotOptimize(adodc.recordset()->recordCount());
    }
    state.counters["peak_MB"] = bench::peakMemoryMB();
}

void BM_OpenTeacherTable_CApi(benchmark::State& state)
{
    const mb::AppPaths paths(bigBook());
    for (auto _ : state) {
        sqlite3* db = openRaw(paths.database());
        sqlite3_stmt* stmt = nullptr;
        // The cheapest way to the ordered ids: from the smallest covering index, sorted afterwards.
        sqlite3_prepare_v2(db, "SELECT rowid FROM teacher", -1, &stmt, nullptr);
        std::vector<sqlite3_int64> ids;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(stmt, 0));
        std::sort(ids.begin(), ids.end());
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(ids.size());
    }
}

// MoveFirst and MoveLast, each with every field of the row it lands on, on an open record set: two jumps, each
// read from the book (the fields are read after both moves, so neither row is left over from the move before).
void BM_MoveLast(benchmark::State& state)
{
    mb::Adodc adodc;
    adodc.setSession(&bench::sessionFor(bigBook()));
    adodc.setRecordSource(QStringLiteral("teacher"));
    (void)adodc.refresh();
    mb::Recordset* rs = adodc.recordset();
    for (auto _ : state) {
        if (!rs->moveFirst())
            state.SkipWithError("move failed");
        readFields(rs, state);
        if (!rs->moveLast())
            state.SkipWithError("move failed");
        readFields(rs, state);
    }
}

// How a baseline reads the row it is on: the engine's text of every column, or that turned into the QVariants the
// views are handed (text as QString), the work the program must do on top of the engine's. The second stands beside
// the first, not instead of it.
using ColumnReader = void (*)(sqlite3_stmt*);

void columnsAsText(sqlite3_stmt* stmt)
{
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
}

void columnsAsQt(sqlite3_stmt* stmt)
{
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        QVariant v;
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            v = QVariant(qint64(sqlite3_column_int64(stmt, c)));
            break;
        default:
            v = QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                           sqlite3_column_bytes(stmt, c)));
            break;
        }
        benchmark::DoNotOptimize(v);
    }
}

// The same two rows by their ids (known from the open, as the record set knows them) through one prepared statement.
void moveLastThroughCApi(benchmark::State& state, ColumnReader read)
{
    sqlite3* db = openRaw(mb::AppPaths(bigBook()).database());
    sqlite3_int64 first = 0;
    sqlite3_int64 last = 0;
    {
        sqlite3_stmt* ends = nullptr;
        sqlite3_prepare_v2(db, "SELECT min(rowid), max(rowid) FROM teacher", -1, &ends, nullptr);
        if (sqlite3_step(ends) == SQLITE_ROW) {
            first = sqlite3_column_int64(ends, 0);
            last = sqlite3_column_int64(ends, 1);
        }
        sqlite3_finalize(ends);
    }
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM teacher WHERE rowid = ?").arg(QString::fromUtf8(kFieldColumns)).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (auto _ : state) {
        for (const sqlite3_int64 id : {first, last}) {
            sqlite3_reset(stmt);
            sqlite3_bind_int64(stmt, 1, id);
            if (sqlite3_step(stmt) != SQLITE_ROW)
                state.SkipWithError("row missing");
            read(stmt);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_MoveLast_CApi(benchmark::State& state)
{
    moveLastThroughCApi(state, columnsAsText);
}

void BM_MoveLast_CApiQt(benchmark::State& state)
{
    moveLastThroughCApi(state, columnsAsQt);
}

// 1,000 MoveNext with every field read (the photo's size, not its bytes).
void BM_MoveNext1000(benchmark::State& state)
{
    mb::Adodc adodc;
    adodc.setSession(&bench::sessionFor(bigBook()));
    adodc.setRecordSource(QStringLiteral("teacher"));
    (void)adodc.refresh();
    mb::Recordset* rs = adodc.recordset();
    bench::resetPeakMemory();
    for (auto _ : state) {
        (void)rs->moveFirst();
        for (int i = 0; i < 1000; ++i) {
            readFields(rs, state);
            (void)rs->moveNext();
        }
    }
    state.counters["peak_MB"] = bench::peakMemoryMB();
}

void moveNextThroughCApi(benchmark::State& state, ColumnReader read)
{
    sqlite3* db = openRaw(mb::AppPaths(bigBook()).database());
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM teacher ORDER BY rowid LIMIT 1000").arg(QString::fromUtf8(kFieldColumns)).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_reset(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            read(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_MoveNext1000_CApi(benchmark::State& state)
{
    moveNextThroughCApi(state, columnsAsText);
}

void BM_MoveNext1000_CApiQt(benchmark::State& state)
{
    moveNextThroughCApi(state, columnsAsQt);
}

// Storing a 50 MB photo in a new row: through the confirm's photo transfer and Update, against the bare C API
// streaming the file into a zeroblob in 1 MB pieces, and against copying the file with an fsync. Every repetition
// writes into a fresh book; making it is not timed. The photo file is warm: written just before, it is in the page
// cache, as a photo just chosen in the picker is. Counters: the book's growth and the peak memory above the
// resident memory just before the store (VmHWM reset through /proc/self/clear_refs).
constexpr qint64 kStoredPhotoBytes = 50LL * 1024 * 1024;

// A temporary folder on the same disk as the large books (the system's temporary folder may be held in memory).
QString scratchTemplate(const QString& name)
{
    QDir().mkpath(bench::cacheFolder());
    return bench::cacheFolder() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX");
}

const QString& fiftyMegabyteFile()
{
    static QTemporaryDir dir(scratchTemplate(QStringLiteral("store")));
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("big.jpg"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 i = 0; i < kStoredPhotoBytes / block.size(); ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            f.write(block);
        }
        return p;
    }();
    return path;
}

// One timed store per iteration into a fresh folder. `prepare` runs untimed and gives the timed store, which
// gives false when it failed.
template <typename Prepare>
void storeIntoFreshFolders(benchmark::State& state, Prepare prepare)
{
    const QString photo = fiftyMegabyteFile();
    double peakGrowth = 0;
    double fileGrowth = 0;
    for (auto _ : state) {
        QTemporaryDir dir(scratchTemplate(QStringLiteral("fresh")));
        const mb::AppPaths paths(dir.path());
        if (!mb::bootstrapStorage(paths, mb::defaultDatabasePassword())) {
            state.SkipWithError("bootstrap failed");
            break;
        }
        const qint64 sizeBefore = QFileInfo(paths.database()).size();
        auto store = prepare(paths, photo);
        const double resident = bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const bool stored = store();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        peakGrowth = std::max(peakGrowth, bench::peakMemoryMB() - resident);
        const qint64 grown = QFileInfo(paths.database()).size() - sizeBefore;
        const qint64 copied = QFileInfo(dir.filePath(QStringLiteral("copy.jpg"))).size();
        fileGrowth = double(std::max(grown, copied)) / double(kStoredPhotoBytes);
        if (!stored)
            state.SkipWithError("store failed");
    }
    state.counters["peak_growth_MB"] = peakGrowth;
    state.counters["growth_per_photo_byte"] = fileGrowth;
    state.SetBytesProcessed(state.iterations() * kStoredPhotoBytes);
}

void BM_StorePhoto50MB(benchmark::State& state)
{
    storeIntoFreshFolders(state, [](const mb::AppPaths& paths, const QString& photo) {
        // The control goes before its session.
        struct Open {
            explicit Open(const mb::AppPaths& p) : session(p, mb::defaultDatabasePassword()) {}
            mb::BookSession session;
            mb::Adodc adodc;
        };
        auto open = std::make_shared<Open>(paths);
        (void)open->session.open();
        open->adodc.setSession(&open->session);
        open->adodc.setRecordSource(QStringLiteral("teacher"));
        (void)open->adodc.refresh();
        return [open, photo] {
            mb::Recordset* rs = open->adodc.recordset();
            (void)rs->addNew();
            (void)rs->field(QStringLiteral("姓名")).setValue(QStringLiteral("大照片"));
            const mb::PhotoWrite w = mb::WritePhotoField(rs->field(mb::schema::kPhotoColumn), photo);
            return w.outcome == mb::PhotoWrite::Outcome::Written && rs->update().isOk();
        };
    });
}

// The anchor: the same row through the C API, the file streamed into a zeroblob in 1 MB pieces in one transaction.
void BM_StorePhoto50MB_CApiStream(benchmark::State& state)
{
    storeIntoFreshFolders(state, [](const mb::AppPaths& paths, const QString& photo) {
        std::shared_ptr<sqlite3> db(openRaw(paths.database()), sqlite3_close);
        return [db, photo] { return bench::streamPhotoIntoBook(db.get(), photo); };
    });
}

// The floor: the file copied beside the book in 1 MB pieces and made durable with fsync.
void BM_CopyFile50MB(benchmark::State& state)
{
    storeIntoFreshFolders(state, [](const mb::AppPaths& paths, const QString& photo) {
        const QString copy = paths.folder() + QStringLiteral("/copy.jpg");
        return [photo, copy] {
            QFile in(photo);
            QFile out(copy);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                return false;
            QByteArray piece(1 << 20, Qt::Uninitialized);
            for (;;) {
                const qint64 got = in.read(piece.data(), piece.size());
                if (got < 0)
                    return false;
                if (got == 0)
                    break;
                if (out.write(piece.constData(), got) != got)
                    return false;
            }
            return out.flush() && ::fsync(out.handle()) == 0;
        };
    });
}

// A name search on the large book, against the same parameterised select through the C API.
void BM_NameSearch(benchmark::State& state)
{
    mb::Adodc adodc;
    adodc.setSession(&bench::sessionFor(bigBook()));
    for (auto _ : state) {
        adodc.setRecordSource(mb::Query(QStringLiteral("teacher"), {{QStringLiteral("姓名"), QStringLiteral("教师077777")}}));
        if (!adodc.refresh() || adodc.recordset()->recordCount() != 1)
            state.SkipWithError("search failed");
        readFields(adodc.recordset(), state);
    }
}

// Prepared once and kept, as the record set keeps its statements.
void nameSearchThroughCApi(benchmark::State& state, ColumnReader read)
{
    sqlite3* db = openRaw(mb::AppPaths(bigBook()).database());
    const QByteArray sql =
        QStringLiteral("SELECT rowid, %1 FROM teacher WHERE 姓名 = ?").arg(QString::fromUtf8(kFieldColumns)).toUtf8();
    const QByteArray name = QStringLiteral("教师077777").toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_reset(stmt);
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            read(stmt);
        }
        if (rows != 1)
            state.SkipWithError("search failed");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_NameSearch_CApi(benchmark::State& state)
{
    nameSearchThroughCApi(state, columnsAsText);
}

void BM_NameSearch_CApiQt(benchmark::State& state)
{
    nameSearchThroughCApi(state, columnsAsQt);
}

} // namespace

BENCHMARK(BM_OpenTeacherTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTeacherTable_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveLast_CApi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveLast_CApiQt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveNext1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveNext1000_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveNext1000_CApiQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameSearch_CApi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameSearch_CApiQt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StorePhoto50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_StorePhoto50MB_CApiStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_CopyFile50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv,
                                {{"BM_OpenTeacherTable", "BM_OpenTeacherTable_CApi"},
                                 {"BM_MoveLast", "BM_MoveLast_CApi", 1.15},
                                 {"BM_MoveNext1000", "BM_MoveNext1000_CApi", 1.15},
                                 {"BM_NameSearch", "BM_NameSearch_CApi", 1.15},
                                 {"BM_MoveLast", "BM_MoveLast_CApiQt"},
                                 {"BM_MoveNext1000", "BM_MoveNext1000_CApiQt"},
                                 {"BM_NameSearch", "BM_NameSearch_CApiQt"},
                                 {"BM_StorePhoto50MB", "BM_StorePhoto50MB_CApiStream"},
                                 {"BM_StorePhoto50MB_CApiStream", "BM_CopyFile50MB"}});
}
