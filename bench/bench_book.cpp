// Making the printed book from a real encrypted book: time, peak memory and the size of the PDF.
//   BM_ExportBook/<classmates>/<teachers>: people with 20 KB photos; memory should not grow with the people.
//   BM_ExportBookLargePhotos: 50 classmates with 10 MB camera photos (6000 x 4000); the PDF stays small.
//   BM_ExportBookGrid/<classmates>/<teachers>: as BM_ExportBook, the classmates six to a page.
// Books are seeded once into MEMORYBOOK_BENCH_CACHE (default <temp>/memorybook-bench) and reused.

#include "BenchPhotos.h"
#include "BenchSupport.h"

#include "core/common/Settings.h"
#include "core/book/BookWriter.h"
#include "core/book/DatabaseBookSource.h"
#include "core/intro/RtfWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString message(int i)
{
    QString text;
    for (int k = 0; k < 4 + i % 5; ++k)
        text += QStringLiteral("三年同窗，朝夕相处，感谢你在每一次考试前的鼓励和陪伴。愿你前程似锦，我们后会有期！");
    return text;
}

void insertPeople(mb::Database& db, const QString& table, int count, const QList<QByteArray>& photos)
{
    const bool teachers = table == u"teacher";
    const QString sql = teachers
        ? QStringLiteral("INSERT INTO teacher (姓名, 性别, 执教课程, 生日, QQ, 电话, 手机, \"E-Mail\", 工作单位, 家庭住址, "
                         "语音留言, 恩师留言, 照片) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        : QStringLiteral("INSERT INTO class (姓名, 性别, 学号, 生日, QQ, 电话, 手机, \"E-Mail\", 家庭住址, 语音留言, "
                         "同学赠言, 人生格言, 最尊敬的人, 照片) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    mb::Result<mb::Statement> insert = db.prepare(sql);
    if (!insert)
        qFatal("prepare failed: %s", qPrintable(insert.toString()));
    static const QStringList surnames{u"王"_qs, u"李"_qs, u"张"_qs, u"刘"_qs, u"陈"_qs, u"杨"_qs, u"赵"_qs, u"黄"_qs};
    static const QStringList given{u"伟"_qs, u"芳"_qs, u"娜"_qs, u"敏"_qs, u"静"_qs, u"强"_qs, u"磊"_qs, u"洋"_qs, u"艳"_qs};
    for (int i = 0; i < count; ++i) {
        QVariantList values{surnames[i % surnames.size()] + given[(i / 8) % given.size()] + QString::number(i),
                            i % 2 ? u"男"_qs : u"女"_qs};
        if (teachers)
            values << u"语文"_qs;
        else
            values << QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0'));
        values << QStringLiteral("20%1-0%2-1%3").arg(i % 10, 2, 10, QLatin1Char('0')).arg(1 + i % 9).arg(i % 10)
               << QString::number(10000 + i) << QStringLiteral("010-%1").arg(1000000 + i)
               << QStringLiteral("138%1").arg(10000000 + i) << QStringLiteral("p%1@example.com").arg(i);
        if (teachers)
            values << u"第一中学"_qs;
        values << QStringLiteral("北京市海淀区学院路%1号").arg(i) << QStringLiteral("v%1.wav").arg(i) << message(i);
        if (!teachers)
            values << u"天行健，君子以自强不息"_qs << u"我的父母"_qs;
        values << photos[i % photos.size()];
        for (int c = 0; c < values.size(); ++c)
            (void)insert->bind(c + 1, values[c]);
        if (const mb::Status s = insert->run(); !s)
            qFatal("insert failed: %s", qPrintable(s.toString()));
        (void)insert->reset();
    }
}

// Makes (once) a book of classmates and teachers with the given photos, three campus corners and an introduction.
QString cachedBook(const QString& name, int classmates, int teachers, const std::function<QList<QByteArray>()>& photos)
{
    return bench::cachedAppFolder(name, [&](const mb::AppPaths& paths) {
        std::fprintf(stderr, "seeding %s...\n", qPrintable(paths.folder()));
        const QList<QByteArray> pictures = photos();
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.toString()));
        (void)db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        (void)db->exec(QStringLiteral("BEGIN"));
        insertPeople(db.value(), u"teacher"_qs, teachers, pictures);
        insertPeople(db.value(), u"class"_qs, classmates, pictures);
        mb::Result<mb::Statement> corner =
            db->prepare(QStringLiteral("INSERT INTO school (文字简介, 照片) VALUES (?, ?)"));
        for (int i = 0; i < 3; ++i) {
            (void)corner->reset();
            (void)corner->bind(1, message(i));
            (void)corner->bind(2, pictures[i % pictures.size()]);
            (void)corner->run();
        }
        if (const mb::Status s = db->exec(QStringLiteral("COMMIT")); !s)
            qFatal("commit failed: %s", qPrintable(s.toString()));

        QTextDocument intro;
        QTextCursor cursor(&intro);
        QTextCharFormat title;
        title.setFontPointSize(22);
        title.setFontWeight(QFont::Bold);
        cursor.insertText(u"阳光中学二〇二四届"_qs, title);
        for (int i = 0; i < 30; ++i) {
            cursor.insertBlock();
            cursor.insertText(message(i), QTextCharFormat());
        }
        QFile file(paths.introduction());
        if (!file.open(QIODevice::WriteOnly) || file.write(mb::writeRtf(intro)) < 0)
            qFatal("cannot write the introduction");
    });
}

QList<QByteArray> smallPhotos()
{
    QList<QByteArray> made;
    for (quint32 seed = 1; seed <= 8; ++seed)
        made << bench::photoNear(20 * 1024, QSize(360, 480), seed, 24, 98);
    return made;
}

QList<QByteArray> cameraPhotos()
{
    // Two different pictures are enough: each row is decoded on its own.
    return {bench::photoNear(10 * 1024 * 1024, QSize(6000, 4000), 1, 48, 98),
            bench::photoNear(10 * 1024 * 1024, QSize(6000, 4000), 2, 48, 98)};
}

void exportBook(benchmark::State& state, const QString& folder, const mb::BookOptions& options = {})
{
    const mb::AppPaths paths(folder);
    QTemporaryDir out;
    const QString pdf = out.filePath(u"book.pdf"_qs);
    const double idle = bench::resetPeakMemory();
    int pages = 0;
    for (auto _ : state) {
        auto source = mb::DatabaseBookSource::open(mb::BookSession(paths, mb::defaultDatabasePassword()));
        if (!source) {
            state.SkipWithError(qPrintable(source.toString()));
            return;
        }
        const mb::BookOutcome outcome = mb::exportBookPdf(**source, pdf, options);
        if (!outcome.isOk()) {
            state.SkipWithError(qPrintable(outcome.status.toString()));
            return;
        }
        pages = outcome.pages;
    }
    state.counters["pages"] = pages;
    state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1024 * 1024);
    state.counters["idle_MB"] = idle;
    state.counters["peak_over_idle_MB"] = bench::peakMemoryMB() - idle;
}

void BM_ExportBook(benchmark::State& state)
{
    const int classmates = int(state.range(0));
    const int teachers = int(state.range(1));
    exportBook(state, cachedBook(QStringLiteral("book-%1-classmates-%2-teachers").arg(classmates).arg(teachers),
                                 classmates, teachers, smallPhotos));
}

void BM_ExportBookLargePhotos(benchmark::State& state)
{
    exportBook(state, cachedBook(u"book-50-classmates-10MB-photos"_qs, 50, 0, cameraPhotos));
}

void BM_ExportBookGrid(benchmark::State& state)
{
    const int classmates = int(state.range(0));
    const int teachers = int(state.range(1));
    mb::BookOptions options;
    options.classmateLayout = mb::ClassmateLayout::SixPerPage;
    exportBook(state,
               cachedBook(QStringLiteral("book-%1-classmates-%2-teachers").arg(classmates).arg(teachers), classmates,
                          teachers, smallPhotos),
               options);
}

} // namespace

BENCHMARK(BM_ExportBook)->Args({100, 30})->Args({500, 30})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExportBookLargePhotos)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExportBookGrid)->Args({500, 30})->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and images need a GUI application; the book needs no widgets.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
