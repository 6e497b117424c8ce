// The record set against the bare SQLCipher C API on the same large book.

#include "core/common/Settings.h"
#include "BenchSupport.h"

#include "core/edit/PhotoField.h"
#include "core/storage/Adodc.h"
#include "core/storage/Recordset.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kPhotoBytes = 20 * 1024;

QString bigBook()
{
    static const QString folder = bench::ensureTeacherBook(kRows, kPhotoBytes);
    return folder;
}

sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = mb::defaultDatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, "PRAGMA cipher_page_size = 8192", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return db;
}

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

// Opening the teacher table: connection, key check and the row ids.
void BM_OpenTeacherTable(benchmark::State& state)
{
    const mb::AppPaths paths(bigBook());
    bench::resetPeakMemory();
    for (auto _ : state) {
        mb::Adodc adodc;
        adodc.setConnectionString(mb::Adodc::connectionStringFor(paths.database()));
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

// MoveLast and the last row's fields, on an open record set.
void BM_MoveLast(benchmark::State& state)
{
    mb::Adodc adodc;
    adodc.setConnectionString(mb::Adodc::connectionStringFor(mb::AppPaths(bigBook()).database()));
    adodc.setRecordSource(QStringLiteral("teacher"));
    (void)adodc.refresh();
    mb::Recordset* rs = adodc.recordset();
    for (auto _ : state) {
        (void)rs->moveFirst();
        if (!rs->moveLast())
            state.SkipWithError("move failed");
        readFields(rs, state);
    }
}

void BM_MoveLast_CApi(benchmark::State& state)
{
    sqlite3* db = openRaw(mb::AppPaths(bigBook()).database());
    const QByteArray sql = QStringLiteral("SELECT %1 FROM teacher ORDER BY rowid DESC LIMIT 1")
                               .arg(QString::fromUtf8(kFieldColumns))
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_reset(stmt);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// 1,000 MoveNext with every field read (the photo's size, not its bytes).
void BM_MoveNext1000(benchmark::State& state)
{
    mb::Adodc adodc;
    adodc.setConnectionString(mb::Adodc::connectionStringFor(mb::AppPaths(bigBook()).database()));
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

void BM_MoveNext1000_CApi(benchmark::State& state)
{
    sqlite3* db = openRaw(mb::AppPaths(bigBook()).database());
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM teacher ORDER BY rowid LIMIT 1000").arg(QString::fromUtf8(kFieldColumns)).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_reset(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A 50 MB photo: stored through the chunked transfer and Update, against copying the file.
QString fiftyMegabyteFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < 50; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        f.write(block);
    }
    return path;
}

class NullPrompt : public mb::Prompt {
public:
    void message(const QString&, const QString&, Icon) override {}
    Answer question(const QString&, const QString&, Icon, Answer) override { return Answer::No; }
    Answer questionWithCancel(const QString&, const QString&, Icon, Answer) override { return Answer::Cancel; }
};

void BM_StorePhoto50MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const mb::AppPaths paths(dir.path());
    (void)mb::bootstrapStorage(paths, mb::defaultDatabasePassword());
    const QString photo = fiftyMegabyteFile(dir);
    mb::Adodc adodc;
    adodc.setConnectionString(mb::Adodc::connectionStringFor(paths.database()));
    adodc.setRecordSource(QStringLiteral("teacher"));
    (void)adodc.refresh();
    mb::Recordset* rs = adodc.recordset();
    NullPrompt prompt;
    const double idle = bench::currentMemoryMB();
    bench::resetPeakMemory();
    for (auto _ : state) {
        (void)rs->addNew();
        (void)rs->field(QStringLiteral("姓名")).setValue(QStringLiteral("大照片"));
        const mb::PhotoWrite w = mb::WritePhotoField(rs->field(mb::schema::kPhotoColumn), photo, prompt);
        if (w.outcome != mb::PhotoWrite::Outcome::Written || !rs->update())
            state.SkipWithError("store failed");
    }
    state.counters["idle_MB"] = idle;
    state.counters["peak_MB"] = bench::peakMemoryMB();
    state.SetBytesProcessed(state.iterations() * 50LL * 1024 * 1024);
}

void BM_CopyFile50MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString photo = fiftyMegabyteFile(dir);
    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    for (auto _ : state) {
        QFile::remove(copy);
        if (!QFile::copy(photo, copy))
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * 50LL * 1024 * 1024);
}

// A name search on the large book, against the same parameterised select through the C API.
void BM_NameSearch(benchmark::State& state)
{
    mb::Adodc adodc;
    adodc.setConnectionString(mb::Adodc::connectionStringFor(mb::AppPaths(bigBook()).database()));
    for (auto _ : state) {
        adodc.setRecordSource(mb::Query(QStringLiteral("teacher"), {{QStringLiteral("姓名"), QStringLiteral("教师077777")}}));
        if (!adodc.refresh() || adodc.recordset()->recordCount() != 1)
            state.SkipWithError("search failed");
        readFields(adodc.recordset(), state);
    }
}

void BM_NameSearch_CApi(benchmark::State& state)
{
    sqlite3* db = openRaw(mb::AppPaths(bigBook()).database());
    const QByteArray sql =
        QStringLiteral("SELECT rowid, %1 FROM teacher WHERE 姓名 = ?").arg(QString::fromUtf8(kFieldColumns)).toUtf8();
    const QByteArray name = QStringLiteral("教师077777").toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_OpenTeacherTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTeacherTable_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveLast_CApi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveNext1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveNext1000_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameSearch_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorePhoto50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyFile50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
