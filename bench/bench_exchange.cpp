// The exchange commands at their sizes: a 10,000-row roster imported, beside the sqlcipher shell storing the same
// rows; a 1,000,000-row roster imported as the import dialog does it, for time and memory; 10,000 people with 20 KB
// photos exported to vCard; and the backup of a large book beside a plain copy of its file.
//   MEMORYBOOK_BENCH_BACKUP_MB  size of the large book in MB (default 1024)

#include "BenchRatios.h"
#include "BenchRoster.h"
#include "BenchSupport.h"

#include "core/exchange/Backup.h"
#include "core/storage/BookSession.h"
#include "core/exchange/ContactExport.h"
#include "core/exchange/Csv.h"
#include "core/exchange/RosterImport.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/Adodc.h"
#include "core/storage/Recordset.h"
#include "core/storage/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <optional>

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

// A fresh book for an import, as the program has it: bootstrapped, with the key table and the directory's index.
mb::Database freshBook(const QTemporaryDir& dir)
{
    const mb::AppPaths paths(dir.path());
    if (!mb::bootstrapStorage(paths, mb::defaultDatabasePassword()))
        std::abort();
    mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
    if (!db || !mb::ensurePersonKeyStorage(db.value()))
        std::abort();
    return std::move(db.value());
}

// The import as the program runs it: parse, plan, store the rows and their keys.
mb::RosterPlan importRoster(mb::Database& db)
{
    mb::Result<mb::CsvTable> table = mb::parseCsv(roster());
    const QStringList mapping = mb::guessRosterMapping(table->rows[0].fields, mb::PersonKind::Classmate);
    mb::Result<mb::RosterPlan> plan = mb::planRoster(db, mb::PersonKind::Classmate, table.value(), mapping, true);
    mb::Result<mb::RosterImported> done = mb::importRoster(db, plan.value(), mb::DuplicateNames::Skip);
    if (!done || done->imported != kRosterRows)
        std::abort();
    return std::move(plan.value());
}

QByteArray csvField(const QString& value)
{
    QByteArray field = value.toUtf8();
    field.replace('"', "\"\"");
    return '"' + field + '"';
}

// The rows of a query as CSV without a header, for the shell's .import.
QByteArray csvOf(mb::Database& db, const QString& sql)
{
    mb::Result<mb::Statement> rows = db.prepare(sql);
    if (!rows)
        std::abort();
    const int columns = rows->columnCount();
    QByteArray out;
    if (!rows->forEachRow([&] {
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    out += ',';
                out += csvField(rows->column(c).toString());
            }
            out += '\n';
        }))
        std::abort();
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// The yardstick for the import: the sqlcipher shell storing the same rows in an encrypted book with the program's
// cipher settings and the same tables and indexes. It runs .import of the roster as CSV into a temporary table and
// copies it into the class table, then the same for the key rows, in one transaction: the INSERTs the program makes.
// The shell's CSV is UTF-8 (it reads no GB18030) and holds the values as the program stores them (dates turned
// into ISO form, the keys made), read back from a book the program filled. The book is opened with a raw key, so no
// key derivation is timed (the program's is not either: the import gets an open book).
class ShellImport {
public:
    static ShellImport& instance()
    {
        static ShellImport shell;
        return shell;
    }

    bool ready() const { return !m_shell.isEmpty(); }

    // One run of the shell on a fresh copy of the empty book; the time of the run alone, in seconds.
    double run()
    {
        const QString book = m_dir.filePath(QStringLiteral("run.db"));
        QFile::remove(book);
        if (!QFile::copy(m_emptyBook, book))
            std::abort();
        QProcess shell;
        shell.setStandardInputFile(m_script);
        QElapsedTimer timer;
        timer.start();
        shell.start(m_shell, {QStringLiteral("-batch"), book});
        if (!shell.waitForFinished(-1))
            std::abort();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const QByteArray errors = shell.readAllStandardError();
        if (shell.exitCode() != 0 || !errors.isEmpty()) {
            std::fprintf(stderr, "sqlcipher: %s\n", errors.constData());
            std::abort();
        }
        return seconds;
    }

    // Both tables of the last run hold every row.
    bool stored()
    {
        mb::Result<mb::Database> db = mb::Database::openWithKey(m_dir.filePath(QStringLiteral("run.db")), kRawKey);
        if (!db)
            return false;
        mb::Result<qint64> people = db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(m_table));
        mb::Result<qint64> keys = db->scalar(QStringLiteral("SELECT count(*) FROM mb_person_key"));
        return people && keys && people.value() == kRosterRows && keys.value() == kRosterRows;
    }

    // The mean of a few runs, for the program's ratio when the shell's own benchmark did not run.
    double meanSeconds()
    {
        if (m_runs == 0) {
            for (int i = 0; i < 3; ++i)
                record(run());
        }
        return m_seconds / m_runs;
    }

    void record(double seconds)
    {
        m_seconds += seconds;
        ++m_runs;
    }

private:
    // 32 bytes in hex: SQLCipher takes them as the key itself.
    static constexpr QByteArrayView kRawKey = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'";

    ShellImport()
    {
        m_shell = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (m_shell.isEmpty())
            return;

        // What the program stores, and the tables it stores it in.
        QTemporaryDir programDir;
        mb::Database program = freshBook(programDir);
        const mb::RosterPlan plan = importRoster(program);
        m_table = mb::quoteIdentifier(mb::tableOf(plan.kind).name);
        QStringList columns;
        QStringList staged;
        for (const QString& column : plan.columns) {
            columns << mb::quoteIdentifier(column);
            staged << QStringLiteral("c%1").arg(staged.size());
        }
        writeFile(m_dir.filePath(QStringLiteral("class.csv")),
                  csvOf(program, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(u','), m_table)));
        writeFile(m_dir.filePath(QStringLiteral("keys.csv")),
                  csvOf(program, QStringLiteral("SELECT kind, row_id, name, syllables, format FROM mb_person_key "
                                                "ORDER BY kind, row_id")));
        QByteArray schema;
        mb::Result<mb::Statement> ddl = program.prepare(QStringLiteral(
            "SELECT sql || ';' FROM sqlite_master WHERE sql IS NOT NULL AND (tbl_name = ? OR name = 'mb_person_key')"));
        if (!ddl || !ddl->bind(1, mb::tableOf(plan.kind).name))
            std::abort();
        if (!ddl->forEachRow([&] { schema += ddl->column(0).toString().toUtf8() + '\n'; }))
            std::abort();

        const QByteArray open = "PRAGMA key = \"" + kRawKey.toByteArray() + "\";\n"
                                "PRAGMA cipher_page_size = 8192;\n"
                                "PRAGMA cipher_use_hmac = ON;\n";
        m_emptyBook = m_dir.filePath(QStringLiteral("empty.db"));
        const QString makeScript = m_dir.filePath(QStringLiteral("make.sql"));
        writeFile(makeScript, open + schema);
        QProcess make;
        make.setStandardInputFile(makeScript);
        make.start(m_shell, {QStringLiteral("-batch"), m_emptyBook});
        if (!make.waitForFinished(-1) || make.exitCode() != 0 || !make.readAllStandardError().isEmpty())
            std::abort();

        m_script = m_dir.filePath(QStringLiteral("import.sql"));
        writeFile(m_script, QByteArray(open + ".mode csv\n"
                             "BEGIN;\n"
                             "CREATE TEMP TABLE roster (%1);\n"
                             ".import '%2' roster\n"
                             "INSERT INTO %3 (%4) SELECT %1 FROM roster;\n"
                             "CREATE TEMP TABLE keys (kind, row_id, name, syllables, format);\n"
                             ".import '%5' keys\n"
                             "INSERT INTO mb_person_key (kind, row_id, name, syllables, format) SELECT * FROM keys;\n"
                             "COMMIT;\n")
                                .replace("%1", staged.join(u',').toUtf8())
                                .replace("%2", m_dir.filePath(QStringLiteral("class.csv")).toUtf8())
                                .replace("%3", m_table.toUtf8())
                                .replace("%4", columns.join(u',').toUtf8())
                                .replace("%5", m_dir.filePath(QStringLiteral("keys.csv")).toUtf8()));
    }

    QTemporaryDir m_dir;
    QString m_shell;
    QString m_table;
    QString m_emptyBook;
    QString m_script;
    double m_seconds = 0;
    int m_runs = 0;
};

void BM_ImportRosterShellBaseline(benchmark::State& state)
{
    ShellImport& shell = ShellImport::instance();
    if (!shell.ready()) {
        state.SkipWithError("no sqlcipher shell");
        return;
    }
    for (auto _ : state) {
        const double seconds = shell.run();
        state.SetIterationTime(seconds);
        shell.record(seconds);
    }
    if (!shell.stored())
        state.SkipWithError("the shell did not store every row");
    state.counters["rows"] = kRosterRows;
}

// The key maker is made before (the shell's setup imports once), as a session's first import or directory open
// makes it; bench_people's BM_MakeKeys reports what making it costs.
void BM_ImportRoster10k(benchmark::State& state)
{
    ShellImport& shell = ShellImport::instance();
    double seconds = 0;
    std::optional<QTemporaryDir> dir;
    std::optional<mb::Database> db;
    for (auto _ : state) {
        state.PauseTiming();
        (void)roster(); // the file as it lies on the disk, made once
        db.reset();     // the last book closed and removed while the clock stands
        dir.emplace();
        db.emplace(freshBook(*dir));
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        importRoster(*db);
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    db.reset();
    dir.reset();
    state.counters["rows"] = kRosterRows;
    // Program against the shell storing the same rows (see ShellImport), both in wall time.
    if (shell.ready())
        state.counters["x_shell"] = seconds / double(state.iterations()) / shell.meanSeconds();
}

// The import as the dialog runs it on a fresh book: the file previewed (its first rows kept), every row checked, the
// rows with a bad date stored without it; then the classmate view opened on the book as the program opens it after an
// import, until its first record is read. Reports the peak memory over what the process held before, the memory it
// holds after the import, and the time until the view shows its first record.
void BM_ImportRoster1M(benchmark::State& state)
{
    const QString roster = bench::largeRosterFile();
    double peak = 0;
    double held = 0;
    double viewMs = 0;
    double importSeconds = 0;
    double scanSeconds = 0;
    double checkSeconds = 0;
    int imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<QTemporaryDir> dir;
        dir.emplace(bench::cacheFolder() + QStringLiteral("/import-XXXXXX"));
        (void)freshBook(*dir);
        mb::BookSession session(mb::AppPaths(dir->path()), mb::defaultDatabasePassword());
        if (!session.open())
            std::abort();
        const double baseline = bench::resetPeakMemory();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        {
            mb::Result<mb::CsvFileSummary> file = mb::scanCsvFile(roster, 21);
            if (!file)
                std::abort();
            scanSeconds = double(timer.nsecsElapsed()) / 1e9;
            const QStringList mapping = mb::guessRosterMapping(file->first[0].fields, mb::PersonKind::Classmate);
            mb::Result<mb::Database> db = session.openConnection();
            mb::Result<mb::RosterCheck> check = mb::checkRosterFile(db.value(), mb::PersonKind::Classmate, roster,
                                                                    file->encoding, mapping, true, 1000);
            if (!check || check->rows != bench::kLargeRosterRows || check->unlisted == 0)
                std::abort();
            checkSeconds = double(timer.nsecsElapsed()) / 1e9 - scanSeconds;
            mb::Result<mb::RosterImported> done = mb::importRosterFile(
                db.value(), check.value(), mb::DuplicateNames::Skip, mb::RowsInError::ImportWithoutBadValues, 20);
            if (!done || done->imported != bench::kLargeRosterRows)
                std::abort();
            imported = done->imported;
        }
        importSeconds = double(timer.nsecsElapsed()) / 1e9;
        peak = bench::peakMemoryMB() - baseline;
        held = bench::resetPeakMemory() - baseline;

        timer.restart();
        {
            mb::Adodc adodc;
            adodc.setSession(&session);
            adodc.setRecordSource(mb::tableOf(mb::PersonKind::Classmate).name);
            if (!adodc.refresh())
                std::abort();
            mb::Recordset* rs = adodc.recordset();
            mb::Result<QVariant> name = rs->value(rs->columnIndex(QStringLiteral("姓名")));
            if (!name || name->toString().isEmpty())
                std::abort();
        }
        viewMs = double(timer.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        session.close();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = imported;
    state.counters["import_s"] = importSeconds; // all of it: preview, check, and the store below
    state.counters["preview_s"] = scanSeconds;
    state.counters["check_s"] = checkSeconds;
    state.counters["peak_MB"] = peak;
    state.counters["held_MB"] = held;
    state.counters["view_first_record_ms"] = viewMs;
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

BENCHMARK(BM_ImportRosterShellBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportRoster10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportRoster1M)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExportVCard10k)->Unit(benchmark::kMillisecond)->Iterations(3);
// The disk's speed varies from run to run by more than the difference measured: the median of several.
BENCHMARK(BM_CopyBookFile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BackupLargeBook)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runWithRatios(argc, argv,
                                {{"BM_ImportRoster10k", "BM_ImportRosterShellBaseline", 1.5},
                                 {"BM_BackupLargeBook", "BM_CopyBookFile", 1.1}});
}
