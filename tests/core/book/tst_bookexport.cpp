// The export as a file operation: progress, cancelling and failures never leave a partial file behind.

#include "BookFixture.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QtTest>

#include <unistd.h>

using namespace bookfixture;

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

// Bytes of a file that is already in the way of the export. Tests compare the file byte for byte
// afterwards to show it was left as it was.
const QByteArray kOldBook = QByteArrayLiteral("%PDF-1.4 the book exported last week");

} // namespace

// Each slot drives a whole export, through mb::exportBookPdf, the fixture's Export helper or
// mb::printBook, and checks the outcome together with what is left on disk or on the device.
class TestBookExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void progressCountsEveryStep();
    void cancelOrFailureLeavesNoFile_data();
    void cancelOrFailureLeavesNoFile();
    void unusableTargets_data();
    void unusableTargets();
    void successReplacesTheOldFile();
    void printsOnAnyPagedDevice_data();
    void printsOnAnyPagedDevice();
};

void TestBookExport::initTestCase()
{
    // Runs once, before any test of the class, because most tests here read back the written PDF.
    SKIP_WITHOUT_POPPLER();
}

void TestBookExport::progressCountsEveryStep()
{
    MemoryBookSource book;
    fill(book);
    QList<std::pair<int, int>> calls;
    // The callback gets (done, total) and returns true to go on. Recording every pair checks the
    // counting without ever cancelling.
    const Export pdf(book, {}, [&](int done, int total) {
        calls.append({done, total});
        return true;
    });
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    // cover, introduction, 2 teachers, 3 classmates, 1 campus corner, index
    const int total = 9;
    // One call per step plus one more. The first call reports (0, 9) before any page and the last
    // reports (9, 9) after the index, so nine steps give ten calls.
    QCOMPARE(calls.size(), total + 1);
    // Call i must report exactly i steps done, so a step that is reported twice or skipped fails
    // here.
    for (int i = 0; i < calls.size(); ++i)
        QCOMPARE(calls[i], std::make_pair(i, total));
}

void TestBookExport::cancelOrFailureLeavesNoFile_data()
{
    QTest::addColumn<int>("cancelAt");     // the progress call that answers false; -1: never
    QTest::addColumn<int>("failOnRecord"); // the record that cannot be read; -1: none
    QTest::addColumn<bool>("oldFile");     // a book exported before is in the way

    // cancelAt 0 answers false to the very first call, the one reporting 0 of 9, so not a single
    // page is written.
    QTest::newRow("cancelled before the first page") << 0 << -1 << false;
    QTest::newRow("cancelled among the classmates") << 4 << -1 << false;
    // cancelAt 9 is the tenth call, the one made after the last step. Even a finished book is
    // thrown away when that final report says stop.
    QTest::newRow("cancelled at the very end") << 9 << -1 << false;
    QTest::newRow("cancelled, old file kept") << 4 << -1 << true;
    // The source fails when it reads record 3, and the export must give up with an error, not a
    // cancellation.
    QTest::newRow("a record cannot be read") << -1 << 3 << false;
    QTest::newRow("a record cannot be read, old file kept") << -1 << 3 << true;
}

void TestBookExport::cancelOrFailureLeavesNoFile()
{
    QFETCH(int, cancelAt);
    QFETCH(int, failOnRecord);
    QFETCH(bool, oldFile);

    MemoryBookSource book;
    fill(book);
    // -1 leaves every record readable.
    book.failOnRecord = failOnRecord;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"纪念册.pdf"_qs);
    if (oldFile)
        QVERIFY(writeBytes(path, kOldBook));
    int calls = 0;
    // calls counts from 0, so with cancelAt 4 the fifth call answers false. With -1 no call ever
    // matches, and the export runs to its end or to the failing record.
    const mb::BookOutcome outcome = mb::exportBookPdf(book, path, {}, [&](int, int) { return calls++ != cancelAt; });

    // Every row makes the export fail, either by cancelling it or through the unreadable record.
    QVERIFY(!outcome.isOk());
    QCOMPARE(outcome.cancelled, cancelAt >= 0);
    QVERIFY(!outcome.status.isOk());
    // The read error's own text must reach the status shown to the user.
    if (failOnRecord >= 0)
        QVERIFY2(outcome.status.toString().contains(u"读取时出错"), qPrintable(outcome.status.toString()));
    if (cancelAt >= 0)
        QCOMPARE(outcome.status.code(), mb::Status::Code::BookCancelled);
    if (cancelAt >= 0)
        QCOMPARE(calls, cancelAt + 1); // nothing more is done once cancelled
    // The folder must hold exactly what it held before: nothing for a fresh folder, or only the
    // old file. So no temporary or partial file survives a cancel or a failure.
    QCOMPARE(filesIn(dir.path()), oldFile ? QStringList{u"纪念册.pdf"_qs} : QStringList{});
    // The old file's bytes are unchanged, not merely its name still present.
    if (oldFile)
        QCOMPARE(readBytes(path), kOldBook);
}

void TestBookExport::unusableTargets_data()
{
    QTest::addColumn<QString>("target"); // relative to a fresh folder, or absolute
    // prepare is "kind:name". The kind is file, readonly, folder or lockedfolder, and the name is
    // made inside the fresh folder. An empty prepare means nothing is made.
    QTest::addColumn<QString>("prepare");
    // reason is how the text of the status's cause must begin.
    QTest::addColumn<QString>("reason");

    // An empty target gives an empty path (see the test's use of target.isEmpty()), not the
    // folder's own path.
    QTest::newRow("no file name") << QString() << QString() << u"ExportNoFileName"_qs;
    QTest::newRow("folder missing") << u"不存在/纪念册.pdf"_qs << QString() << u"ExportFolderMissing"_qs;
    // A plain file standing where the folder should be counts as a missing folder.
    QTest::newRow("folder is a file") << u"文件/纪念册.pdf"_qs << u"file:文件"_qs << u"ExportFolderMissing"_qs;
    QTest::newRow("a folder of that name") << u"纪念册.pdf"_qs << u"folder:纪念册.pdf"_qs << u"ExportOntoFolder"_qs;
    QTest::newRow("read-only old file") << u"纪念册.pdf"_qs << u"readonly:纪念册.pdf"_qs << u"ExportOntoReadOnly"_qs;
    QTest::newRow("folder not writable") << u"只读/纪念册.pdf"_qs << u"lockedfolder:只读"_qs << u"ExportFolderReadOnly"_qs;
    // Not even the administrator can make a file there.
    QTest::newRow("folder of the kernel's") << u"/proc/纪念册.pdf"_qs << QString() << u"ExportCannotCreate"_qs;
}

void TestBookExport::unusableTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, prepare);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    // section(':', 0, 0) is the part before the colon and section(':', 1) the rest. For an empty
    // prepare both are empty, so no kind matches and nothing is created.
    const QString what = prepare.section(QLatin1Char(':'), 0, 0);
    const QString name = dir.filePath(prepare.section(QLatin1Char(':'), 1));
    if (what == u"file" || what == u"readonly")
        QVERIFY(writeBytes(name, kOldBook));
    if (what == u"readonly")
        QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    if (what == u"folder" || what == u"lockedfolder")
        QVERIFY(QDir().mkdir(name));
    if (what == u"lockedfolder") {
        // The superuser ignores the folder's permission bits, so the refusal could not be
        // observed. The row is skipped instead.
        if (::geteuid() == 0)
            QSKIP("the administrator may write into any folder");
        // Read and enter, but not write: the folder can be listed, yet no new file can appear in
        // it.
        QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Snapshot of the folder before the export, compared with the folder afterwards.
    const QStringList before = filesIn(dir.path());

    MemoryBookSource book;
    fill(book);
    // A relative target is made absolute inside the fresh folder. An absolute one, such as the
    // /proc path, comes back from absoluteFilePath unchanged.
    const QString path = target.isEmpty() ? QString() : QDir(dir.path()).absoluteFilePath(target);
    const mb::BookOutcome outcome = mb::exportBookPdf(book, path, {});
    QVERIFY(!outcome.isOk());
    QVERIFY(!outcome.cancelled);
    // The specific reason travels as the cause, whose text starts with an identifier such as
    // ExportOntoReadOnly. The outer status carries only the general code checked next.
    QVERIFY2(outcome.status.cause() && outcome.status.cause()->toString().startsWith(reason), qPrintable(outcome.status.toString()));
    // Every row yields BookNotExported with the target in native separators, so the message names
    // the path as the platform writes it.
    QVERIFY2(outcome.status.code() == mb::Status::Code::BookNotExported && outcome.status.details().path == QDir::toNativeSeparators(path), qPrintable(outcome.status.toString()));
    QCOMPARE(filesIn(dir.path()), before);
    if (what == u"readonly")
        QCOMPARE(readBytes(name), kOldBook);
    if (what == u"lockedfolder")
        QVERIFY(filesIn(name).isEmpty());
}

void TestBookExport::successReplacesTheOldFile()
{
    MemoryBookSource book;
    fill(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"纪念册.pdf"_qs);
    QVERIFY(writeBytes(path, kOldBook));
    const mb::BookOutcome outcome = mb::exportBookPdf(book, path, {});
    QVERIFY2(outcome.isOk(), qPrintable(outcome.status.toString()));
    // Only the one name is left: the new book took the old file's place, with nothing beside it.
    QCOMPARE(filesIn(dir.path()), QStringList{u"纪念册.pdf"_qs});
    // Nine pages show that the file now holds the new book rather than the old bytes.
    QCOMPARE(pdfprobe::pageCount(path), 9);
}

void TestBookExport::printsOnAnyPagedDevice_data()
{
    QTest::addColumn<mb::BookPageSize>("size");
    QTest::addColumn<QPageSize::PageSizeId>("id");
    QTest::newRow("A4") << mb::BookPageSize::A4 << QPageSize::A4;
    QTest::newRow("A5") << mb::BookPageSize::A5 << QPageSize::A5;
    QTest::newRow("Letter") << mb::BookPageSize::Letter << QPageSize::Letter;
}

void TestBookExport::printsOnAnyPagedDevice()
{
    QFETCH(mb::BookPageSize, size);
    QFETCH(QPageSize::PageSizeId, id);

    // A device that starts on another paper, as a printer may: the book sets its own.
    QByteArray bytes;
    // The PDF is written into memory, so the paged device here is the writer, not a file path.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QPdfWriter writer(&buffer);
    // A3 is asked for by no data row, so a device that kept its paper would fail the page size
    // comparison below.
    writer.setPageSize(QPageSize(QPageSize::A3));
    MemoryBookSource book;
    fill(book);
    mb::BookOptions options;
    options.pageSize = size;
    const mb::BookOutcome outcome = mb::printBook(book, writer, options);
    QVERIFY2(outcome.isOk(), qPrintable(outcome.status.toString()));
    // outcome.pages counts the pages drawn on the device.
    QCOMPARE(outcome.pages, 9);
    // After printing, the writer's layout carries the book's paper. printBook therefore set the
    // size on the device instead of drawing on whatever paper it found.
    QCOMPARE(writer.pageLayout().pageSize().id(), id);
    QVERIFY(bytes.startsWith("%PDF"));
    // "/Count 9" is the PDF page tree's page count, checked in the raw bytes so the in-memory
    // result needs no file.
    QVERIFY(bytes.contains("/Count 9"));
}

QTEST_MAIN(TestBookExport)
#include "tst_bookexport.moc"
