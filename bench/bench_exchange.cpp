// The exchange commands at their sizes: a 10,000-row roster imported, 10,000 people with 20 KB photos exported to
// vCard, and the backup of a large book beside a plain copy of its file.
//   MEMORYBOOK_BENCH_BACKUP_MB  size of the large book in MB (default 1024)

#include "BenchRatios.h"
#include "BenchSupport.h"

#include "core/exchange/Backup.h"
#include "core/storage/BookSession.h"
#include "core/exchange/ContactExport.h"
#include "core/exchange/Csv.h"
#include "core/exchange/RosterImport.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRosterRows = 10000;
constexpr int kPhotoBytes = 20 * 1024;
constexpr int kLargePhotoBytes = 256 * 1024;

// A roster as a spreadsheet program on a Chinese system saves it: GB18030, a header, quoted addresses.
const QByteArray& roster()
{
    static const QByteArray bytes = [] {
        QStringEncoder gb("GB18030");
        QString text = QStringLiteral("姓名,性别,出生日期,手机,电话,QQ,E-mail,地址,备注\r\n");
        for (int i = 0; i < kRosterRows; ++i) {
            text += QStringLiteral("同学%1,%2,1990/%3/%4,139%5,010-6%6,%7,s%1@example.org,\"北京市海淀区,%1号\",第%8组\r\n")
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                        .arg(i % 12 + 1)
                        .arg(i % 28 + 1)
                        .arg(i, 8, 10, QLatin1Char('0'))
                        .arg(i, 7, 10, QLatin1Char('0'))
                        .arg(100000 + i)
                        .arg(i % 10);
        }
        return QByteArray(gb(text));
    }();
    return bytes;
}

void BM_ImportRoster10k(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const mb::AppPaths paths(dir.path());
        if (!mb::bootstrapStorage(paths, mb::defaultDatabasePassword()))
            std::abort();
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db || !mb::ensurePersonKeyStorage(db.value()))
            std::abort();
        state.ResumeTiming();

        mb::Result<mb::CsvTable> table = mb::parseCsv(roster());
        const QStringList mapping = mb::guessRosterMapping(table->rows[0].fields, mb::PersonKind::Classmate);
        mb::Result<mb::RosterPlan> plan = mb::planRoster(db.value(), mb::PersonKind::Classmate, table.value(), mapping, true);
        mb::Result<mb::RosterImported> done = mb::importRoster(db.value(), plan.value(), mb::DuplicateNames::Skip);
        if (!done || done->imported != kRosterRows)
            std::abort();
    }
    state.counters["rows"] = kRosterRows;
}

void BM_ExportVCard10k(benchmark::State& state)
{
    QByteArray photo(kPhotoBytes, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
    photo.replace(0, 4, QByteArray("\xFF\xD8\xFF\xE0", 4)); // taken as the JPEG it claims to be
    const QString folder = bench::ensureTeacherBook(kRosterRows, kPhotoBytes, photo);
    mb::Result<mb::Database> db = mb::Database::open(mb::AppPaths(folder).database(), mb::defaultDatabasePassword());
    QTemporaryDir out;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString path = out.filePath(QStringLiteral("all.vcf"));
        mb::Result<int> written = mb::exportVCard(db.value(), path);
        if (!written || written.value() != kRosterRows)
            std::abort();
        bytes = QFileInfo(path).size();
    }
    state.counters["file_MB"] = double(bytes) / (1 << 20);
}

QString largeBook()
{
    const int megabytes = qEnvironmentVariableIsSet("MEMORYBOOK_BENCH_BACKUP_MB")
                              ? qEnvironmentVariableIntValue("MEMORYBOOK_BENCH_BACKUP_MB")
                              : 1024;
    return bench::ensureTeacherBook(megabytes * 4, kLargePhotoBytes);
}

// The yardstick: the book's file copied as it lies and flushed to the disk, as a backup must be.
void BM_CopyBookFile(benchmark::State& state)
{
    const QString book = mb::AppPaths(largeBook()).database();
    QTemporaryDir out(QFileInfo(book).absolutePath() + QStringLiteral("/copy-XXXXXX"));
    const QString target = out.filePath(QStringLiteral("copy.mdb"));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        const int in = ::open(QFile::encodeName(book).constData(), O_RDONLY);
        const int to = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ssize_t n = 0;
        while ((n = ::read(in, buffer.data(), size_t(buffer.size()))) > 0) {
            if (::write(to, buffer.constData(), size_t(n)) != n)
                std::abort();
        }
        ::fsync(to);
        ::close(to);
        ::close(in);
    }
    state.counters["book_MB"] = double(QFileInfo(book).size()) / (1 << 20);
}

void BM_BackupLargeBook(benchmark::State& state)
{
    const QString folder = largeBook();
    QTemporaryDir out(folder + QStringLiteral("/backup-XXXXXX"));
    const QString target = out.filePath(QStringLiteral("book.mbk"));
    const mb::BookSession session(mb::AppPaths(folder), mb::defaultDatabasePassword());
    for (auto _ : state) {
        mb::Result<mb::BackupContents> made = mb::writeBackup(session, target);
        if (!made)
            std::abort();
    }
    state.counters["backup_MB"] = double(QFileInfo(target).size()) / (1 << 20);
}

} // namespace

BENCHMARK(BM_ImportRoster10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportVCard10k)->Unit(benchmark::kMillisecond)->Iterations(3);
// The disk's speed varies from run to run by more than the difference measured: the median of several.
BENCHMARK(BM_CopyBookFile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BackupLargeBook)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runWithRatios(argc, argv, {{"BM_BackupLargeBook", "BM_CopyBookFile", 1.1}});
}
