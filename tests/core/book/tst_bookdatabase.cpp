// The book's contents as read from a real encrypted book, and a book exported from it.

#include "BookFixture.h"
#include "TestBook.h"
#include "TestFiles.h"

#include "core/common/Settings.h"
#include "core/book/DatabaseBookSource.h"
#include "core/storage/Schema.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

using namespace bookfixture;
using Section = mb::BookSource::Section;

namespace {

// Opens the book with the default password. A failure stops the whole run through qFatal, because
// callers dereference the result. The source is moved out of the Result.
std::unique_ptr<mb::DatabaseBookSource> openSource(const TestBook& book)
{
    const mb::BookSession session(book.paths(), mb::defaultDatabasePassword());
    mb::Result<std::unique_ptr<mb::DatabaseBookSource>> source = mb::DatabaseBookSource::open(session);
    if (!source)
        qFatal("open failed: %s", qPrintable(source.toString()));
    return std::move(source.value());
}

// One record as the test saw it: the text of each requested column, and the photo bytes, which are
// empty when the record has no photo.
struct Seen {
    QHash<QString, QString> texts;
    QByteArray photo;
};

// Copies each record's texts and photo inside the visitor, and returns true so that the walk
// covers every record.
QList<Seen> readAll(mb::BookSource& source, Section section, const QStringList& columns)
{
    QList<Seen> out;
    const mb::Status s = source.forEach(section, [&](const mb::BookRecord& record) {
        Seen seen;
        for (const QString& c : columns)
            seen.texts.insert(c, record.text(c));
        if (record.photo())
            seen.photo = record.photo()->readAll();
        out.append(seen);
        return true;
    });
    if (!s)
        qFatal("read failed: %s", qPrintable(s.toString()));
    return out;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // fillRange writes size/4 32-bit words. Every byte is random only when size is a multiple of
    // four, as 300 * 1024 is.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray hashOf(const QString& path)
{
    // A SHA-256 of the file's bytes. exportFromTheBook uses it to show that reading and exporting
    // leave the database file unchanged.
    return QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256);
}

} // namespace

class TestBookDatabase : public QObject {
    Q_OBJECT

private slots:
    void readsEveryColumnAndThePhoto_data();
    void readsEveryColumnAndThePhoto();
    void campusCornersLeaveAccountsOut();
    void visitStopsTheWalk();
    void openFailures_data();
    void openFailures();
    void introductionFile_data();
    void introductionFile();
    void exportFromTheBook();
};

void TestBookDatabase::readsEveryColumnAndThePhoto_data()
{
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("table");
    QTest::newRow("teachers") << Section::Teachers << u"teacher"_qs;
    QTest::newRow("classmates") << Section::Classmates << u"class"_qs;
}

void TestBookDatabase::readsEveryColumnAndThePhoto()
{
    QFETCH(Section, section);
    QFETCH(QString, table);

    TestBook book;
    const mb::TableDef* def = mb::schema::find(table);
    QList<std::pair<QString, QVariant>> full;
    QStringList columns;
    // Every schema column except LongBinary ones gets a value. A Date column gets a fixed date.
    // Any other column gets the first three characters of its name padded with blanks, so "姓名"
    // becomes " 姓名值 ".
    for (const mb::ColumnDef& c : def->columns) {
        if (c.type == mb::ColumnType::LongBinary)
            continue;
        columns << c.name;
        // Blanks around a value are not part of it.
        const QString value = c.type == mb::ColumnType::Date ? u"2006-09-01"_qs : QStringLiteral(" %1值 ").arg(c.name.left(3));
        full.append({c.name, value});
    }
    // A 300 KiB random photo is used, so a byte-for-byte comparison catches truncation or
    // corruption.
    const QByteArray photo = randomBytes(300 * 1024);
    full.append({mb::schema::kPhotoColumn, photo});
    book.insert(table, full);
    // The second row has only a name, to check that a record without a photo gives no photo
    // device.
    book.insert(table, {{u"姓名"_qs, u"无照片"_qs}});

    auto source = openSource(book);
    QCOMPARE(source->count(section).value(), 2);
    const QList<Seen> seen = readAll(*source, section, columns);
    QCOMPARE(seen.size(), 2);
    // Each text must come back trimmed. The date has no blanks, so trimming leaves it as it is.
    for (const auto& [column, value] : std::as_const(full)) {
        if (column != mb::schema::kPhotoColumn)
            QCOMPARE(seen[0].texts.value(column), value.toString().trimmed());
    }
    QCOMPARE(seen[0].photo.size(), photo.size());
    QVERIFY(seen[0].photo == photo);
    QCOMPARE(seen[1].texts.value(u"姓名"_qs), u"无照片"_qs);
    QVERIFY(seen[1].photo.isEmpty());
}

void TestBookDatabase::campusCornersLeaveAccountsOut()
{
    TestBook book;
    const QByteArray picture = photo();
    book.insert(u"school"_qs, {{u"文字简介"_qs, u"操场"_qs}});
    book.insert(u"school"_qs, {{u"用户名"_qs, u"admin"_qs}, {u"权限"_qs, u"管理员"_qs}, {u"密码"_qs, u"secret-777"_qs}});
    // Rows: text only, account only, photo only, blank text with an account, and text with a photo
    // and a password. Only the first, third and fifth count as corners, which makes the count 3.
    book.insert(u"school"_qs, {{mb::schema::kPhotoColumn, picture}});
    // The blank text includes tabs, a newline and an ideographic space, and none of them count as
    // content.
    book.insert(u"school"_qs, {{u"文字简介"_qs, u" \n\t　"_qs}, {u"用户名"_qs, u"guest"_qs}, {u"密码"_qs, u"pw-888"_qs}});
    book.insert(u"school"_qs, {{u"文字简介"_qs, u"食堂"_qs}, {mb::schema::kPhotoColumn, picture}, {u"密码"_qs, u"pw-999"_qs}});

    auto source = openSource(book);
    QCOMPARE(source->count(Section::Campus).value(), 3);
    const QList<Seen> seen =
        readAll(*source, Section::Campus, {u"文字简介"_qs, u"用户名"_qs, u"权限"_qs, u"密码"_qs});
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].texts.value(u"文字简介"_qs), u"操场"_qs);
    QVERIFY(seen[0].photo.isEmpty());
    QCOMPARE(seen[1].photo, picture);
    QCOMPARE(seen[2].texts.value(u"文字简介"_qs), u"食堂"_qs);
    // Account columns never come back, not even on a kept row such as the last one, which holds a
    // password.
    for (const Seen& s : seen) {
        QVERIFY(s.texts.value(u"用户名"_qs).isEmpty());
        QVERIFY(s.texts.value(u"权限"_qs).isEmpty());
        QVERIFY(s.texts.value(u"密码"_qs).isEmpty());
    }
}

void TestBookDatabase::visitStopsTheWalk()
{
    TestBook book;
    for (int i = 0; i < 5; ++i)
        book.insert(u"class"_qs, {{u"姓名"_qs, QStringLiteral("同学%1").arg(i)}});
    auto source = openSource(book);
    QStringList visited;
    const mb::Status s = source->forEach(Section::Classmates, [&](const mb::BookRecord& record) {
        visited << record.text(u"姓名"_qs);
        // The visitor returns false after the second record. The walk then stops there and still
        // reports success.
        return visited.size() < 2;
    });
    QVERIFY(s.isOk());
    QCOMPARE(visited, (QStringList{u"同学0"_qs, u"同学1"_qs}));
}

void TestBookDatabase::openFailures_data()
{
    QTest::addColumn<bool>("removeBook");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << false << u"not-the-password"_qs << u"KeyRefused"_qs;
    // Both cases must fail as BookCannotOpen, with a cause whose text starts with the expected
    // reason.
    QTest::newRow("no book") << true << mb::defaultDatabasePassword() << u"DatabaseMissing"_qs;
}

void TestBookDatabase::openFailures()
{
    QFETCH(bool, removeBook);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    TestBook book;
    if (removeBook)
        QVERIFY(QFile::remove(book.paths().database()));
    const mb::BookSession session(book.paths(), password);
    const auto source = mb::DatabaseBookSource::open(session);
    QVERIFY(!source);
    QVERIFY2(source.code() == mb::Status::Code::BookCannotOpen, qPrintable(source.toString()));
    QVERIFY2(source.status().cause() && source.status().cause()->toString().startsWith(reason), qPrintable(source.toString()));
}

void TestBookDatabase::introductionFile_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: none
    QTest::addColumn<QString>("text");
    // The expected text is the introduction's words without its formatting, with each paragraph on
    // its own line.
    QTest::newRow("RTF") << introRtf() << u"阳光中学\nFounded 1950. Bold Red Words and Italic Blue Words.\n欢迎来到本校！"_qs;
    QTest::newRow("plain text") << QByteArray("校史\n百年老校") << u"校史\n百年老校"_qs;
    // With no file at all, loading succeeds and the document stays empty.
    QTest::newRow("none") << QByteArray() << QString();
}

void TestBookDatabase::introductionFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    TestBook book;
    if (!file.isEmpty())
        QVERIFY(writeBytes(book.paths().introduction(), file));
    auto source = openSource(book);
    QTextDocument document;
    QVERIFY(source->loadIntroduction(&document).isOk());
    QCOMPARE(document.toPlainText(), text);
}

void TestBookDatabase::exportFromTheBook()
{
    SKIP_WITHOUT_POPPLER();
    TestBook book;
    QVERIFY(writeBytes(book.paths().introduction(), introRtf()));
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王芳"_qs}, {u"执教课程"_qs, u"语文"_qs}, {mb::schema::kPhotoColumn, photo()}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"张伟"_qs}, {u"同学赠言"_qs, u"友谊长存"_qs}, {mb::schema::kPhotoColumn, photo()}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"安琪"_qs}, {u"视频留言"_qs, u"anqi.avi"_qs}});
    book.insert(u"school"_qs, {{u"用户名"_qs, u"admin"_qs}, {u"密码"_qs, u"secret-777"_qs}});
    // The account row must produce no page. The year set below appears on the cover.
    book.insert(u"school"_qs, {{u"文字简介"_qs, u"紫藤长廊"_qs}, {mb::schema::kPhotoColumn, photo(QSize(800, 500))}});
    const QByteArray before = hashOf(book.paths().database());

    auto source = openSource(book);
    mb::BookOptions options;
    options.year = 2024;
    const Export pdf(*source, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QStringList pages = pdfprobe::pages(pdf.path());
    // cover, introduction, teacher, 2 classmates, campus corner (not the account), index
    QCOMPARE(pages.size(), 7);
    QVERIFY(pdfprobe::compact(pages[0]).startsWith(u"阳光中学2024届"));
    QCOMPARE(pageWith(pages, u"欢迎来到本校"_qs), 2);
    QCOMPARE(pageWith(pages, u"王芳"_qs), 3);
    QCOMPARE(pageWith(pages, u"友谊长存"_qs), 4);
    // A classmate with only a video message gets a page that says so.
    QCOMPARE(pageWith(pages, u"有视频留言"_qs), 5);
    QCOMPARE(pageWith(pages, u"紫藤长廊"_qs), 6);
    const QString all = pages.join(QString());
    QVERIFY(!all.contains(u"secret-777"));
    QVERIFY(!all.contains(u"admin"));
    // 安琪 has no photo, so there are four images.
    QCOMPARE(pdfprobe::images(pdf.path()).size(), 4); // cover, teacher, classmate, corner
    // Making the book never changes it.
    source.reset();
    QCOMPARE(hashOf(book.paths().database()), before);
}

// QTEST_MAIN creates a full application object, unlike the GUI-less main in the wipe tests.
QTEST_MAIN(TestBookDatabase)
#include "tst_bookdatabase.moc"
