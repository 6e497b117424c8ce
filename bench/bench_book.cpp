// Making the printed book from a real encrypted book: time, peak memory and the size of the PDF.
//   BM_ExportBook/<classmates>/<teachers>: people with 20 KB photos; memory should not grow with the people.
//   BM_ExportBookLargePhotos: 50 classmates with 10 MB camera photos (6000 x 4000); the PDF stays small.
//   BM_ExportBookLargePhotosWithoutCopies: the same, each photo decoded itself (a book whose photos have no screen
//   copies yet), against BM_BareWriterLargePhotos: a bare PDF writer reading the same 50 photos from the book through
//   the C API, decoding each at the size the book prints it at 300 dpi and placing it on a page of its own (goal: the
//   book at most 1.3 times that).
//   BM_ExportBookGrid/<classmates>/<teachers>: as BM_ExportBook, the classmates six to a page.
// Photos are kept as the program keeps confirmed ones, with their previews (and screen copies when large). Books are
// seeded once into MEMORYBOOK_BENCH_CACHE (default <temp>/memorybook-bench) and reused.

#include "BenchPhotos.h"
#include "BenchRatios.h"
#include "BenchSupport.h"

#include "core/common/Settings.h"
#include "core/book/BookWriter.h"
#include "core/book/BookPhoto.h"
#include "core/book/DatabaseBookSource.h"
#include "core/book/PageCanvas.h"
#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/PreviewStore.h"
#include "core/intro/RtfWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPdfWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Builds a wish message by repeating one sentence 4 + i % 5 times, so lengths cycle through 4 to 8
// repeats; for example, i = 7 gives 6 repeats.
QString message(int i)
{
    QString text;
    for (int k = 0; k < 4 + i % 5; ++k)
        text += QStringLiteral("三年同窗，朝夕相处，感谢你在每一次考试前的鼓励和陪伴。愿你前程似锦，我们后会有期！");
    return text;
}

// Inserts count rows into the teacher or class table and stores a preview for each one. The values
// are bound in the order of the column list, which is 13 for teachers and 14 for classmates.
// Photos and previews are both picked by i modulo their sizes, so neither list may be empty.
void insertPeople(mb::Database& db, const QString& table, int count, const QList<QByteArray>& photos,
                  const QList<std::optional<mb::StoredPreview>>& previews)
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
        // The surname cycles every row and the given name changes every 8 rows; the number keeps
        // names distinct. For example, i = 9 gives surnames[1] + given[1] + "9", that is 李芳9.
        QVariantList values{surnames[i % surnames.size()] + given[(i / 8) % given.size()] + QString::number(i),
                            i % 2 ? u"男"_qs : u"女"_qs};
        // The third column differs by table: a course for teachers, and for classmates a student
        // number of 2024 plus i padded to four digits (i = 7 gives 20240007).
        if (teachers)
            values << u"语文"_qs;
        else
            values << QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0'));
        // Birthday, then QQ, phone, mobile and e-mail. For i = 13 the date is 2003-05-13: the year
        // is i % 10 padded to two digits, the month is 1 + i % 9 (1 to 9), and the day is 1
        // followed by i % 10 (10 to 19).
        values << QStringLiteral("20%1-0%2-1%3").arg(i % 10, 2, 10, QLatin1Char('0')).arg(1 + i % 9).arg(i % 10)
               << QString::number(10000 + i) << QStringLiteral("010-%1").arg(1000000 + i)
               << QStringLiteral("138%1").arg(10000000 + i) << QStringLiteral("p%1@example.com").arg(i);
        if (teachers)
            values << u"第一中学"_qs;
        values << QStringLiteral("北京市海淀区学院路%1号").arg(i) << QStringLiteral("v%1.wav").arg(i) << message(i);
        if (!teachers)
            values << u"天行健，君子以自强不息"_qs << u"我的父母"_qs;
        // The photo goes last to match 照片, the final column in both INSERTs.
        values << photos[i % photos.size()];
        // Statement parameters are 1-based, so value c binds to position c + 1.
        for (int c = 0; c < values.size(); ++c)
            (void)insert->bind(c + 1, values[c]);
        // The row is run before its preview is stored, so that lastInsertRowId names the row just
        // inserted.
        if (const mb::Status s = insert->run(); !s)
            qFatal("insert failed: %s", qPrintable(s.toString()));
        // The previews list runs parallel to the photos list, so the same index modulo gives the
        // preview made from this row's photo.
        if (const mb::Status s = mb::previews::replace(db, table, db.lastInsertRowId(), previews[i % previews.size()]); !s)
            qFatal("preview failed: %s", qPrintable(s.toString()));
        (void)insert->reset();
    }
}

// Each picture's preview as a confirm makes it.
QList<std::optional<mb::StoredPreview>> previewsOf(const QList<QByteArray>& pictures)
{
    // A picture without a preview still gets a nullopt entry, so the index of each preview matches
    // its picture.
    QList<std::optional<mb::StoredPreview>> made;
    for (const QByteArray& picture : pictures) {
        mb::PhotoReader reader(picture);
        const std::optional<mb::MadePreview> preview = mb::makePreview(reader, picture.size());
        made << (preview ? std::optional<mb::StoredPreview>(preview->stored) : std::nullopt);
    }
    return made;
}

// Makes (once) a book of classmates and teachers with the given photos, three campus corners and an introduction.
QString cachedBook(const QString& name, int classmates, int teachers, const std::function<QList<QByteArray>()>& photos)
{
    // The folder's database gets one transaction holding teachers, classmates and three school
    // corners, and the folder gets an RTF introduction beside it.
    return bench::cachedAppFolder(name, [&](const mb::AppPaths& paths) {
        std::fprintf(stderr, "seeding %s...\n", qPrintable(paths.folder()));
        const QList<QByteArray> pictures = photos();
        const QList<std::optional<mb::StoredPreview>> previews = previewsOf(pictures);
        mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.toString()));
        (void)db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        (void)db->exec(QStringLiteral("BEGIN"));
        // Teachers are inserted before classmates; both inserts run inside the BEGIN above and are
        // committed together below.
        insertPeople(db.value(), u"teacher"_qs, teachers, pictures, previews);
        insertPeople(db.value(), u"class"_qs, classmates, pictures, previews);
        mb::Result<mb::Statement> corner =
            db->prepare(QStringLiteral("INSERT INTO school (文字简介, 照片) VALUES (?, ?)"));
        // Three school corners, each with a message, a cycled photo and that photo's preview. The
        // statement is reset before each bind so it can run again.
        for (int i = 0; i < 3; ++i) {
            (void)corner->reset();
            (void)corner->bind(1, message(i));
            (void)corner->bind(2, pictures[i % pictures.size()]);
            (void)corner->run();
            (void)mb::previews::replace(db.value(), u"school"_qs, db->lastInsertRowId(), previews[i % previews.size()]);
        }
        // A failed commit stops the run, so a half-seeded book is never handed to a benchmark.
        if (const mb::Status s = db->exec(QStringLiteral("COMMIT")); !s)
            qFatal("commit failed: %s", qPrintable(s.toString()));

        // The introduction is a 22-point bold title followed by 30 message paragraphs, saved as
        // RTF at the path the program reads its introduction from.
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

// Eight different pictures from seeds 1 to 8, each near 20 KB at 360 x 480.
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

// Each iteration opens a new source from a new session, so opening the book is part of the timed
// export. When screenCopies is false, every photo is decoded from its stored bytes. Idle memory is
// read once before the loop and the peak after it. An error skips the benchmark before any counter
// is set.
void exportBook(benchmark::State& state, const QString& folder, const mb::BookOptions& options = {},
                bool screenCopies = true)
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
        (*source)->setReadsScreenCopies(screenCopies);
        const mb::BookOutcome outcome = mb::exportBookPdf(**source, pdf, options);
        if (!outcome.isOk()) {
            state.SkipWithError(qPrintable(outcome.status.toString()));
            return;
        }
        // Only the last iteration's page count is reported; with Iterations(1) that is the only
        // one.
        pages = outcome.pages;
    }
    state.counters["pages"] = pages;
    // The size in MiB of the PDF written by the last iteration.
    state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1024 * 1024);
    state.counters["idle_MB"] = idle;
    state.counters["peak_over_idle_MB"] = bench::peakMemoryMB() - idle;
}

void BM_ExportBook(benchmark::State& state)
{
    const int classmates = int(state.range(0));
    const int teachers = int(state.range(1));
    // The cache name holds both counts, so each argument pair seeds its own book.
    // BM_ExportBookGrid with 500/30 reuses the same book.
    exportBook(state, cachedBook(QStringLiteral("book-%1-classmates-%2-teachers").arg(classmates).arg(teachers),
                                 classmates, teachers, smallPhotos));
}

QString largePhotoBook()
{
    // Shared by the three large-photo benchmarks, so the 50 camera photos are seeded only once.
    return cachedBook(u"book-50-classmates-10MB-photos-previews"_qs, 50, 0, cameraPhotos);
}

void BM_ExportBookLargePhotos(benchmark::State& state)
{
    exportBook(state, largePhotoBook());
}

void BM_ExportBookLargePhotosWithoutCopies(benchmark::State& state)
{
    // Default options, with the screen copies turned off.
    exportBook(state, largePhotoBook(), {}, false);
}

void BM_BareWriterLargePhotos(benchmark::State& state)
{
    const mb::AppPaths paths(largePhotoBook());
    QTemporaryDir out;
    const QString pdf = out.filePath(u"bare.pdf"_qs);
    for (auto _ : state) {
        // Reads the same book through the raw C API, in rowid order, as the book export would walk
        // its classmates.
        sqlite3* db = bench::openRaw(paths.database());
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT 照片 FROM class ORDER BY rowid", -1, &rows, nullptr);
        QPdfWriter writer(pdf);
        writer.setPageLayout(mb::PageCanvas::pageLayout(mb::BookPageSize::A4));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double dpi = writer.logicalDpiY();
        // Device units per millimetre; for example, at 1200 dpi, 76 mm is about 3591 units.
        const double mm = dpi / 25.4;
        // The frame of a classmate's page of their own: 76 mm wide, at most 4:3 high.
        const QRectF frame(0, 0, 76 * mm, 76 * mm * 4 / 3);
        int placed = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            // The bytes point straight into SQLite's blob, which stays valid only until the next
            // sqlite3_step. The image is therefore read and drawn before the loop steps again.
            const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(sqlite3_column_blob(rows, 0)),
                                                             sqlite3_column_bytes(rows, 0));
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            // The photo's full size is fitted into the frame first. The decoder is then asked only
            // for the size decodeBound gives for that target at the writer's dpi, rather than all
            // 6000 x 4000 pixels.
            const QRectF target = mb::bookphoto::fitInFrame(QSizeF(reader.size()), frame);
            reader.setScaledSize(mb::bookphoto::decodeBound(target.size(), dpi));
            // A new page before every photo except the first, so each photo gets a page of its
            // own.
            if (placed++ > 0)
                writer.newPage();
            painter.drawImage(target, reader.read());
        }
        // The painter is ended before the statement and database are closed, which finishes
        // writing the PDF inside the timed iteration.
        painter.end();
        sqlite3_finalize(rows);
        sqlite3_close(db);
        // The count must match the 50 classmates seeded by largePhotoBook.
        if (placed != 50)
            state.SkipWithError("not every photo placed");
    }
    state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1024 * 1024);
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

// Each export runs once and is reported in seconds; seeding happens outside the loop, in
// cachedBook.
BENCHMARK(BM_ExportBook)->Args({100, 30})->Args({500, 30})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExportBookLargePhotos)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExportBookLargePhotosWithoutCopies)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BareWriterLargePhotos)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExportBookGrid)->Args({500, 30})->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Qt renders offscreen unless the caller has already chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and images need a GUI application; the book needs no widgets.
    QGuiApplication app(argc, argv);
    // Both large-photo exports, with and without screen copies, are checked against the bare
    // writer with a limit of 1.3 times its time.
    return bench::runWithRatios(argc, argv,
                                {{"BM_ExportBookLargePhotos", "BM_BareWriterLargePhotos", 1.3},
                                 {"BM_ExportBookLargePhotosWithoutCopies", "BM_BareWriterLargePhotos", 1.3}});
}
