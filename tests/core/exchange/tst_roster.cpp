/*
 * Exercises the roster import and the CSV reader beneath it. parseCsv guesses the encoding and
 * delimiter, and it numbers each record by the file line where the record starts. planRoster maps
 * columns from the header with guessRosterMapping and checks each row as a save would, marking
 * errors, values that can be left out and duplicate names. importRoster applies that plan in one
 * transaction under the chosen DuplicateNames and RowsInError policies, and it keeps the person
 * search keys current. planPhotoMatch and applyPhotoMatch are tested the same way, first planning
 * and then writing.
 */
#include "Jpeg.h"
#include "TestBook.h"
#include "TestFiles.h"

#include "core/exchange/Csv.h"
#include "core/exchange/RosterImport.h"
#include "core/people/PersonKeyStore.h"

#include <QStringEncoder>
#include <QTest>

using namespace mb;

namespace {

// Encodes text as GB18030 bytes, so that parseCsv has a non-UTF encoding to detect.
QByteArray gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

// Parses text that is already decoded. qFatal is used because QVERIFY can only return from a void
// function, and this helper returns the table.
CsvTable table(const QString& text)
{
    Result<CsvTable> t = parseCsvText(text);
    if (!t)
        qFatal("parse failed: %s", qPrintable(t.toString()));
    return t.value();
}

// The mapping comes from the first parsed row, the header, so text must hold at least one line.
Result<RosterPlan> plan(Database& db, const QString& text, PersonKind kind = PersonKind::Classmate)
{
    const CsvTable t = table(text);
    return planRoster(db, kind, t, guessRosterMapping(t.rows.first().fields, kind), true);
}

} // namespace

class TestRoster : public QObject {
    Q_OBJECT
private slots:
    void parsesWhatSpreadsheetProgramsWrite_data();
    void parsesWhatSpreadsheetProgramsWrite();
    void refusesWhatIsNoRoster_data();
    void refusesWhatIsNoRoster();
    void writtenRecordsReadBack();
    void apostropheBeforeAFormulaIsTakenOff_data();
    void apostropheBeforeAFormulaIsTakenOff();
    void guessesColumnsFromHeaders();
    void checksEachRowLikeASave_data();
    void checksEachRowLikeASave();
    void badValuesAreLeftOutWhenTheRestPasses_data();
    void badValuesAreLeftOutWhenTheRestPasses();
    void importTakesTheChoiceForRowsInError();
    void headerOnlyIsRefused();
    void nameAlreadyThereIsSkippedOrImported();
    void importIsAllOrNothing();
    void importKeepsSearchKeysCurrent();
    void tenThousandRows();
    void photosMatchByFileName();
};

void TestRoster::parsesWhatSpreadsheetProgramsWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    // rows includes the header as its first entry.
    QTest::addColumn<QList<QStringList>>("rows");
    // lines gives the 1-based file line at which each record starts, with blank lines and line
    // breaks inside quotes counted.
    QTest::addColumn<QList<int>>("lines");

    const QList<QStringList> simple{{u"姓名"_qs, u"电话"_qs}, {u"张三"_qs, u"010-1234"_qs}};
    QTest::newRow("utf-8") << u"姓名,电话\n张三,010-1234\n"_qs.toUtf8() << u"UTF-8"_qs << simple << QList<int>{1, 2};
    QTest::newRow("utf-8 with BOM, CRLF") << QByteArray(kUtf8Bom) + u"姓名,电话\r\n张三,010-1234\r\n"_qs.toUtf8()
                                          << u"UTF-8"_qs << simple << QList<int>{1, 2};
    QTest::newRow("gb18030") << gb18030(u"姓名,电话\r\n张三,010-1234\r\n"_qs) << u"GB18030"_qs << simple
                             << QList<int>{1, 2};
    QTest::newRow("tab separated") << u"姓名\t电话\n张三\t010-1234"_qs.toUtf8() << u"UTF-8"_qs << simple
                                   << QList<int>{1, 2};
    // A UTF-16 byte-order mark followed by the string's own 16-bit code units.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text16 = u"姓名\t电话\r\n张三\t010-1234\r\n"_qs;
    utf16.append(reinterpret_cast<const char*>(text16.utf16()), text16.size() * 2);
    QTest::newRow("utf-16 unicode text") << utf16 << u"UTF-16"_qs << simple << QList<int>{1, 2};
    QTest::newRow("quoted comma, quote, line break; blank line")
        << u"姓名,赠言\n\n\"张,三\",\"他说\"\"好\"\"\n第二行\"\n李四,\n"_qs.toUtf8() << u"UTF-8"_qs
        << QList<QStringList>{{u"姓名"_qs, u"赠言"_qs}, {u"张,三"_qs, u"他说\"好\"\n第二行"_qs}, {u"李四"_qs, QString()}}
        << QList<int>{1, 3, 5};
    QTest::newRow("quote inside a field, text after a closing quote, CR inside quotes")
        << u"姓名,赠言\r\n\"一\r二\",a\"b\r\n\"x\"y,\"\"\r\n"_qs.toUtf8() << u"UTF-8"_qs
        << QList<QStringList>{{u"姓名"_qs, u"赠言"_qs}, {u"一\r二"_qs, u"a\"b"_qs}, {u"xy"_qs, QString()}}
        << QList<int>{1, 2, 4};
}

void TestRoster::parsesWhatSpreadsheetProgramsWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<int>, lines);
    Result<CsvTable> parsed = parseCsv(bytes);
    QVERIFY2(parsed.isOk(), qPrintable(parsed.toString()));
    QCOMPARE(parsed->encoding, encoding);
    QList<QStringList> got;
    QList<int> gotLines;
    for (const CsvRow& r : parsed->rows) {
        got << r.fields;
        gotLines << r.line;
    }
    QCOMPARE(got, rows);
    QCOMPARE(gotLines, lines);
}

void TestRoster::refusesWhatIsNoRoster_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // says is the start of the error's text: the code name, then details such as the line where
    // the open quote began.
    QTest::addColumn<QString>("says");
    QTest::newRow("empty file") << QByteArray() << u"EmptyFile"_qs;
    QTest::newRow("blank lines only") << QByteArray("\r\n\r\n") << u"EmptyFile"_qs;
    QTest::newRow("a JPEG") << makeJpeg(8, 8) << u"NotCsv"_qs;
    QByteArray controls(200, '\x01');
    QTest::newRow("control bytes") << controls << u"NotCsv"_qs;
    QTest::newRow("unclosed quote") << QByteArray("a,b\n1,\"open\n2,3\n") << u"UnpairedQuote number=2"_qs;
}

void TestRoster::refusesWhatIsNoRoster()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    Result<CsvTable> parsed = parseCsv(bytes);
    QVERIFY(!parsed.isOk());
    QVERIFY2(parsed.toString().startsWith(says), qPrintable(parsed.toString()));
}

void TestRoster::writtenRecordsReadBack()
{
    // Records with commas, quotes, edge spaces, CRLF, a tab and an empty field.
    const QList<QStringList> records{{u"a"_qs, u"b,c"_qs, u"say \"hi\""_qs},
                                     {u" lead"_qs, u"line\r\nbreak"_qs, QString()},
                                     {u"张三"_qs, u"tab\there"_qs, u"end "_qs}};
    QByteArray bytes(kUtf8Bom);
    for (const QStringList& r : records)
        bytes += csvRecord(r);
    Result<CsvTable> parsed = parseCsv(bytes);
    QVERIFY(parsed.isOk());
    // The comma must win the delimiter guess even with a tab inside one field.
    QCOMPARE(parsed->delimiter, QLatin1Char(','));
    QList<QStringList> got;
    for (const CsvRow& r : parsed->rows)
        got << r.fields;
    // csvRecord's quoting must let parseCsv give back each field unchanged.
    QCOMPARE(got, records);
}

void TestRoster::apostropheBeforeAFormulaIsTakenOff_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("field"); // as the CSV line has it
    QTest::addColumn<QString>("stored");
    // The rule the rows show: one leading apostrophe is taken off when the apostrophes are
    // followed by =, +, -, @ or tab. It stays before other text, in a value made only of
    // apostrophes, and when anything comes before it.
    QTest::newRow("formula") << u"同学赠言"_qs << u"'=1+1"_qs << u"=1+1"_qs;
    // Checked for its size without the apostrophe: 15 characters fit.
    QTest::newRow("mobile") << u"手机"_qs << u"'+86 13900000000"_qs << u"+86 13900000000"_qs;
    QTest::newRow("minus") << u"备注"_qs << u"'-1"_qs << u"-1"_qs;
    QTest::newRow("at") << u"备注"_qs << u"'@home"_qs << u"@home"_qs;
    // Quoting keeps the tab inside the field.
    QTest::newRow("tab, quoted") << u"备注"_qs << u"\"'\t=1\""_qs << u"\t=1"_qs;
    QTest::newRow("name") << u"姓名"_qs << u"'-李雷"_qs << u"-李雷"_qs;
    QTest::newRow("only the first of two") << u"同学赠言"_qs << u"''=1"_qs << u"'=1"_qs;
    QTest::newRow("only the first of three") << u"同学赠言"_qs << u"'''+1"_qs << u"''+1"_qs;
    QTest::newRow("before text it stays") << u"同学赠言"_qs << u"'s 同学"_qs << u"'s 同学"_qs;
    QTest::newRow("alone it stays") << u"同学赠言"_qs << u"'"_qs << u"'"_qs;
    QTest::newRow("apostrophes alone stay") << u"同学赠言"_qs << u"''"_qs << u"''"_qs;
    QTest::newRow("not first, it stays") << u"同学赠言"_qs << u"a'=1"_qs << u"a'=1"_qs;
    // Quoting keeps the leading space, and with it the apostrophe.
    QTest::newRow("space first, it stays") << u"同学赠言"_qs << u"\" '=1\""_qs << u" '=1"_qs;
}

// The roster import takes off exactly the apostrophe that the CSV export puts before what a spreadsheet would run.
void TestRoster::apostropheBeforeAFormulaIsTakenOff()
{
    QFETCH(QString, column);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    TestBook book;
    Database db = book.open();
    // For 姓名 the file has that one column; otherwise 张三 supplies the required name.
    const QString text = column == u"姓名"_qs ? u"姓名\n"_qs + field + u"\n"_qs
                                              : u"姓名,"_qs + column + u"\n张三,"_qs + field + u"\n"_qs;
    Result<RosterPlan> p = plan(db, text);
    QVERIFY2(p.isOk(), qPrintable(p.toString()));
    QCOMPARE(p->rows.size(), 1);
    QVERIFY2(p->rows.first().error.isOk(), qPrintable(p->rows.first().error.toString()));
    QVERIFY(importRoster(db, p.value(), DuplicateNames::Import).isOk());
    QCOMPARE(book.column(u"class"_qs, column), QVariantList{stored});
}

void TestRoster::guessesColumnsFromHeaders()
{
    const QStringList header{u"名字"_qs, u"性 别"_qs, u"出生日期"_qs, u"移动电话"_qs, u"e-mail"_qs,
                             u"地址"_qs, u"QQ号"_qs, u"班级"_qs, u"电话"_qs, u"姓名"_qs};
    // Headers map by synonyms, ignoring inner spaces and letter case. 班级 has no target and gets an
    // empty string. The closing 姓名 gets one too, because 名字 already took that target, so each
    // target column is taken at most once.
    QCOMPARE(guessRosterMapping(header, PersonKind::Classmate),
             (QStringList{u"姓名"_qs, u"性别"_qs, u"生日"_qs, u"手机"_qs, u"E-Mail"_qs, u"家庭住址"_qs, u"QQ"_qs,
                          QString(), u"电话"_qs, QString()}));
    // Targets depend on the kind: 课程 maps for teachers only, and 留言 goes to each kind's own
    // message column.
    QCOMPARE(guessRosterMapping({u"课程"_qs, u"留言"_qs}, PersonKind::Teacher),
             (QStringList{u"执教课程"_qs, u"恩师留言"_qs}));
    QCOMPARE(guessRosterMapping({u"课程"_qs, u"留言"_qs}, PersonKind::Classmate), (QStringList{QString(), u"同学赠言"_qs}));
    // A Latin header word counts as a header; a row of plain values does not.
    QVERIFY(looksLikeHeader({u"Name"_qs, u"x"_qs}, PersonKind::Teacher));
    QVERIFY(!looksLikeHeader({u"张三"_qs, u"男"_qs}, PersonKind::Teacher));
}

void TestRoster::checksEachRowLikeASave_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<Status::Code>("error"); // Ok: the row is fine
    QTest::addColumn<QString>("column");      // the column the error names
    QTest::addColumn<QList<qint64>>("counts"); // the error's number and limit
    QTest::addColumn<QString>("storedBirthday");
    const auto fine = Status::Code::Ok;
    // Dates may use -, /, dots, 年月日, mixed separators or blanks, and they are stored with
    // zero-padded month and day.
    QTest::newRow("fine") << u"张三,男,1990-3-7,13800000000"_qs << fine << QString() << QList<qint64>{0, 0} << u"1990-03-07"_qs;
    QTest::newRow("spreadsheet date") << u"张三,男,1990/3/7,"_qs << fine << QString() << QList<qint64>{0, 0} << u"1990-03-07"_qs;
    QTest::newRow("chinese date") << u"张三,男,1990年12月1日,"_qs << fine << QString() << QList<qint64>{0, 0} << u"1990-12-01"_qs;
    QTest::newRow("dotted date") << u"张三,男,1990.12.01,"_qs << fine << QString() << QList<qint64>{0, 0} << u"1990-12-01"_qs;
    QTest::newRow("mixed separators") << u"张三,男,1990/12-1,"_qs << fine << QString() << QList<qint64>{0, 0} << u"1990-12-01"_qs;
    QTest::newRow("blanks in a date") << u"张三,男, 1990 / 3 / 7 ,"_qs << fine << QString() << QList<qint64>{0, 0} << u"1990-03-07"_qs;
    // A three-digit month or a five-digit year is refused even when its number would fit.
    QTest::newRow("three-digit month") << u"张三,男,1990/003/7,"_qs << Status::Code::BadDate << u"生日"_qs << QList<qint64>{0, 0} << QString();
    QTest::newRow("five-digit year") << u"张三,男,19900/3/7,"_qs << Status::Code::BadDate << u"生日"_qs << QList<qint64>{0, 0} << QString();
    QTest::newRow("no birthday") << u"张三,男,,"_qs << fine << QString() << QList<qint64>{0, 0} << QString();
    QTest::newRow("impossible date") << u"张三,男,1990-13-45,"_qs << Status::Code::BadDate << u"生日"_qs << QList<qint64>{0, 0} << QString();
    QTest::newRow("not a date") << u"张三,男,去年,"_qs << Status::Code::BadDate << u"生日"_qs << QList<qint64>{0, 0} << QString();
    // counts are {number, limit}: 11 characters against a limit of 10.
    QTest::newRow("name too long") << u"一二三四五六七八九十一,男,,"_qs << Status::Code::ValueTooLong << u"姓名"_qs << QList<qint64>{11, 10}
                                   << QString();
    QTest::newRow("phone too long") << u"张三,男,,1234567890123456"_qs << Status::Code::ValueTooLong << u"手机"_qs << QList<qint64>{16, 15} << QString();
    QTest::newRow("no name") << u" ,男,,"_qs << Status::Code::EmptyName << QString() << QList<qint64>{0, 0} << QString();
    // Five fields against four header columns; trailing empty fields beyond the header are
    // allowed, as the next row shows.
    QTest::newRow("too many fields") << u"张三,男,,139,多余"_qs << Status::Code::ExtraItems << QString() << QList<qint64>{5, 4} << QString();
    QTest::newRow("empty extra fields") << u"张三,男,,139,,"_qs << fine << QString() << QList<qint64>{0, 0} << QString();
    QTest::newRow("too few fields") << u"张三,男"_qs << Status::Code::MissingItems << QString() << QList<qint64>{2, 4} << QString();
}

void TestRoster::checksEachRowLikeASave()
{
    QFETCH(QString, row);
    QFETCH(Status::Code, error);
    QFETCH(QString, column);
    QFETCH(QList<qint64>, counts);
    QFETCH(QString, storedBirthday);
    TestBook book;
    Database db = book.open();
    Result<RosterPlan> p = plan(db, u"姓名,性别,生日,手机\n"_qs + row + u"\n"_qs);
    QVERIFY2(p.isOk(), qPrintable(p.toString()));
    QCOMPARE(p->rows.size(), 1);
    const RosterRow& r = p->rows.first();
    QCOMPARE(r.line, 2);
    QCOMPARE(r.error.code(), error);
    QCOMPARE(r.error.details().name, column);
    QCOMPARE((QList<qint64>{r.error.details().number, r.error.details().limit}), counts);
    if (error == Status::Code::Ok) {
        // A sound row goes in, and the birthday column shows the normalized form, or null when the
        // field was empty.
        Result<RosterImported> done = importRoster(db, p.value(), DuplicateNames::Skip);
        QVERIFY2(done.isOk(), qPrintable(done.toString()));
        QCOMPARE(book.column(u"class"_qs, u"生日"_qs), QVariantList{storedBirthday.isEmpty() ? QVariant() : QVariant(storedBirthday)});
    } else {
        QCOMPARE(p->errorCount(), 1);
        // A row with an error is skipped by the import, never stored.
        Result<RosterImported> done = importRoster(db, p.value(), DuplicateNames::Import);
        QVERIFY(done.isOk());
        QCOMPARE(done->imported, 0);
        QCOMPARE(done->skippedErrors, 1);
        QVERIFY(book.column(u"class"_qs, u"姓名"_qs).isEmpty());
    }
}

void TestRoster::badValuesAreLeftOutWhenTheRestPasses_data()
{
    QTest::addColumn<QString>("row");           // under 姓名,性别,生日,手机,备注
    QTest::addColumn<Status::Code>("error");     // the row's own error
    QTest::addColumn<QString>("column");         // the column it names
    QTest::addColumn<QStringList>("leftOut");    // "column=text" of each value left out; empty: not importable
    QTest::addColumn<QStringList>("stored");     // 性别, 生日, 手机, 备注 as stored when imported without them
    const auto tooLong = Status::Code::ValueTooLong;
    const auto badDate = Status::Code::BadDate;
    const QString memo = u"第一行\n第二行"_qs;
    // The birthday names a day that does not exist, so only that value is left out and the others
    // are stored.
    QTest::newRow("impossible date") << u"张三,男,2007/2/30,13800000000,好"_qs << badDate << u"生日"_qs
                                     << QStringList{u"生日=2007/2/30"_qs}
                                     << QStringList{u"男"_qs, QString(), u"13800000000"_qs, u"好"_qs};
    QTest::newRow("phone too long") << u"张三,女,1990年3月7日,1234567890123456,"_qs << tooLong << u"手机"_qs
                                    << QStringList{u"手机=1234567890123456"_qs}
                                    << QStringList{u"女"_qs, u"1990-03-07"_qs, QString(), QString()};
    // Both 性别 and 生日 are refused; the row's error is the first one found, on 性别, and 生日 is listed
    // after it.
    QTest::newRow("two bad values") << u"张三,不男不女的,去年,139,\"第一行\n第二行\""_qs << tooLong << u"性别"_qs
                                    << QStringList{u"性别=不男不女的"_qs, u"生日=去年"_qs}
                                    << QStringList{QString(), QString(), u"139"_qs, memo};
    // Name errors and field-count errors make the whole row unimportable, so leftOut stays empty
    // even when another value is bad.
    QTest::newRow("bad date, no name") << u" ,男,2007/2/30,139,"_qs << Status::Code::EmptyName << QString()
                                       << QStringList() << QStringList();
    QTest::newRow("bad name only") << u"一二三四五六七八九十一,男,,139,"_qs << tooLong << u"姓名"_qs << QStringList()
                                   << QStringList();
    QTest::newRow("bad name, bad date") << u"一二三四五六七八九十一,男,去年,139,"_qs << tooLong << u"姓名"_qs
                                        << QStringList() << QStringList();
    QTest::newRow("bad date, too many fields") << u"张三,男,去年,139,,多余"_qs << Status::Code::ExtraItems << QString()
                                               << QStringList() << QStringList();
    QTest::newRow("bad date, too few fields") << u"张三,男,去年"_qs << Status::Code::MissingItems << QString()
                                              << QStringList() << QStringList();
    QTest::newRow("sound row") << u"张三,男,1990-3-7,139,"_qs << Status::Code::Ok << QString() << QStringList()
                               << QStringList{u"男"_qs, u"1990-03-07"_qs, u"139"_qs, QString()};
}

// A value the save rules refuse outside 姓名 can be left out; the person is stored with everything else, and only
// when the import is told so.
void TestRoster::badValuesAreLeftOutWhenTheRestPasses()
{
    QFETCH(QString, row);
    QFETCH(Status::Code, error);
    QFETCH(QString, column);
    QFETCH(QStringList, leftOut);
    QFETCH(QStringList, stored);
    const QStringList columns{u"性别"_qs, u"生日"_qs, u"手机"_qs, u"备注"_qs};
    // Each case runs under both choices, each time on a fresh book.
    for (RowsInError choice : {RowsInError::Skip, RowsInError::ImportWithoutBadValues}) {
        TestBook book;
        // A person already in the book, to show that the import does not alter existing rows.
        book.insert(u"class"_qs, {{u"姓名"_qs, u"早已在册"_qs}, {u"备注"_qs, u"不变"_qs}});
        Database db = book.open();
        Result<RosterPlan> p = plan(db, u"姓名,性别,生日,手机,备注\n"_qs + row + u"\n"_qs);
        QVERIFY2(p.isOk(), qPrintable(p.toString()));
        QCOMPARE(p->rows.size(), 1);
        const RosterRow& r = p->rows.first();
        QCOMPARE(r.error.code(), error);
        QCOMPARE(r.error.details().name, column);
        QStringList gotLeftOut;
        for (const LeftOutValue& v : r.leftOut) {
            gotLeftOut << v.column + u"="_qs + v.text;
            // Each left-out value's reason names its own column.
            QVERIFY2(v.reason.details().name == v.column, qPrintable(v.reason.toString()));
        }
        QCOMPARE(gotLeftOut, leftOut);
        QCOMPARE(r.importableWithoutValues(), !leftOut.isEmpty());
        QCOMPARE(p->importableWithoutValuesCount(), leftOut.isEmpty() ? 0 : 1);
        if (!leftOut.isEmpty())
            QCOMPARE(r.leftOut.first().reason.code(), error); // the first value found is the row's error

        Result<RosterImported> done = importRoster(db, p.value(), DuplicateNames::Import, choice);
        QVERIFY2(done.isOk(), qPrintable(done.toString()));
        // A row is taken when it is sound, or when it has left-out values and the choice allows
        // importing without them.
        const bool takesIt = error == Status::Code::Ok || (!leftOut.isEmpty() && choice == RowsInError::ImportWithoutBadValues);
        QCOMPARE(done->imported, takesIt ? 1 : 0);
        // Only a row in error that is not taken counts as skipped for errors.
        QCOMPARE(done->skippedErrors, takesIt || error == Status::Code::Ok ? 0 : 1);
        QCOMPARE(done->importedWithoutValues, takesIt && !leftOut.isEmpty() ? 1 : 0);
        QCOMPARE(done->leftOut.size(), takesIt ? leftOut.size() : 0);
        for (const RosterImported::LeftOut& v : done->leftOut) {
            QCOMPARE(v.line, 2);
            QCOMPARE(v.name, u"张三"_qs);
        }
        // The person already there is untouched whatever happens.
        const QVariantList names = book.column(u"class"_qs, u"姓名"_qs);
        QCOMPARE(names.size(), takesIt ? 2 : 1);
        QCOMPARE(names.first(), QVariant(u"早已在册"_qs));
        QCOMPARE(book.column(u"class"_qs, u"备注"_qs).first(), QVariant(u"不变"_qs));
        if (takesIt) {
            QCOMPARE(names.last(), QVariant(u"张三"_qs));
            QStringList got;
            for (const QString& c : columns)
                got << book.column(u"class"_qs, c).last().toString();
            QCOMPARE(got, stored);
            for (int i = 0; i < columns.size(); ++i) // left out is no value, not an empty text
                QCOMPARE(book.column(u"class"_qs, columns[i]).last().isNull(), stored[i].isNull());
        }
    }
}

// A file mixing sound rows, rows importable without some values and rows that stay in error: one transaction
// either way, the result telling each left-out value with its line and person, and the search keys current.
void TestRoster::importTakesTheChoiceForRowsInError()
{
    for (RowsInError choice : {RowsInError::Skip, RowsInError::ImportWithoutBadValues}) {
        TestBook book;
        book.insert(u"class"_qs, {{u"姓名"_qs, u"李四"_qs}});
        Database db = book.open();
        // Creates the key storage before the import, so the import has to maintain keys for the
        // new rows.
        QVERIFY(ensurePersonKeyStorage(db));
        Result<RosterPlan> p = plan(db, u"姓名,性别,生日,手机\n"_qs
                                        u"甲,男,1990-1-2,\n"_qs
                                        u"乙,男,2007/2/30,\n"_qs
                                        u",女,去年,\n"_qs
                                        u"李四,女,去年,1234567890123456\n"_qs
                                        u"丙,女,1991.5.6,1234567890123456\n"_qs);
        QVERIFY(p.isOk());
        QCOMPARE(p->errorCount(), 4);
        QCOMPARE(p->importableWithoutValuesCount(), 3);
        QCOMPARE(p->rows[3].duplicate, true); // 李四 is in the book already
        // Duplicates are skipped here, so 李四 does not go in under either choice.
        Result<RosterImported> done = importRoster(db, p.value(), DuplicateNames::Skip, choice);
        QVERIFY2(done.isOk(), qPrintable(done.toString()));
        // Both choices must finish with no transaction open.
        QVERIFY(!db.inTransaction());
        if (choice == RowsInError::Skip) {
            // Only 甲 goes in; the other four rows are skipped for their errors.
            QCOMPARE(done->imported, 1);
            QCOMPARE(done->skippedErrors, 4);
            QCOMPARE(done->importedWithoutValues, 0);
            QVERIFY(done->leftOut.isEmpty());
            QCOMPARE(book.column(u"class"_qs, u"姓名"_qs), (QVariantList{u"李四"_qs, u"甲"_qs}));
        } else {
            // 甲, 乙 and 丙 go in. The unnamed row stays skipped for its error, and 李四 is counted as
            // a duplicate, so its left-out values are not listed.
            QCOMPARE(done->imported, 3);
            QCOMPARE(done->importedWithoutValues, 2);
            QCOMPARE(done->skippedErrors, 1);
            QCOMPARE(done->skippedDuplicates, 1);
            QStringList listed;
            for (const RosterImported::LeftOut& v : done->leftOut)
                listed << u"%1 %2 %3 %4"_qs.arg(v.line).arg(v.name, v.column, v.text);
            QCOMPARE(listed, (QStringList{u"3 乙 生日 2007/2/30"_qs, u"6 丙 手机 1234567890123456"_qs}));
            QCOMPARE(book.column(u"class"_qs, u"姓名"_qs), (QVariantList{u"李四"_qs, u"甲"_qs, u"乙"_qs, u"丙"_qs}));
            QCOMPARE(book.column(u"class"_qs, u"生日"_qs),
                     (QVariantList{QVariant(), u"1990-01-02"_qs, QVariant(), u"1991-05-06"_qs}));
            // Every 手机 is null: 李四's was never set, the fields of 甲 and 乙 were empty, and 丙's was
            // left out.
            QCOMPARE(book.column(u"class"_qs, u"手机"_qs), (QVariantList{QVariant(), QVariant(), QVariant(), QVariant()}));
            Result<QHash<qint64, StoredKey>> keys = readPersonKeys(db, PersonKind::Classmate);
            QVERIFY(keys.isOk());
            // rowIds follow the inserted rows, so the last one is 丙's.
            QCOMPARE(keys->value(done->rowIds.last()).name, u"丙"_qs);
        }
        Result<StaleKeys> stale = findStalePersonKeys(db);
        QVERIFY(stale.isOk());
        QVERIFY(stale->stale.isEmpty());
    }
}

void TestRoster::headerOnlyIsRefused()
{
    TestBook book;
    Database db = book.open();
    // A header with no record under it is refused.
    Result<RosterPlan> p = plan(db, u"姓名,性别\r\n"_qs);
    QVERIFY(!p.isOk());
    QCOMPARE(p.code(), Status::Code::OnlyHeading);
    // And a file whose header names no name column cannot be imported.
    const CsvTable t = table(u"电话\n123\n"_qs);
    Result<RosterPlan> noName = planRoster(db, PersonKind::Teacher, t, guessRosterMapping(t.rows[0].fields, PersonKind::Teacher), true);
    QVERIFY(!noName.isOk());
    QCOMPARE(noName.code(), Status::Code::NameColumnMissing);
}

void TestRoster::nameAlreadyThereIsSkippedOrImported()
{
    for (DuplicateNames policy : {DuplicateNames::Skip, DuplicateNames::Import}) {
        TestBook book;
        book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
        Database db = book.open();
        // Names are compared against the book and within the file. 王老师 is already in the book, and
        // li lei matches the earlier Li Lei ignoring case, so the later row is flagged.
        Result<RosterPlan> p = plan(db, u"姓名,课程\n王老师,语文\n李老师,数学\nLi Lei,英语\nli lei,体育\n"_qs, PersonKind::Teacher);
        QVERIFY(p.isOk());
        QList<bool> duplicate;
        for (const RosterRow& r : p->rows)
            duplicate << r.duplicate;
        QCOMPARE(duplicate, (QList<bool>{true, false, false, true}));
        QCOMPARE(p->duplicateCount(), 2);
        Result<RosterImported> done = importRoster(db, p.value(), policy);
        QVERIFY(done.isOk());
        if (policy == DuplicateNames::Skip) {
            QCOMPARE(done->skippedDuplicates, 2);
            // Skip leaves the existing 王老师 and adds only the rows that were not flagged.
            QCOMPARE(book.column(u"teacher"_qs, u"姓名"_qs), (QVariantList{u"王老师"_qs, u"李老师"_qs, u"Li Lei"_qs}));
        } else {
            QCOMPARE(done->skippedDuplicates, 0);
            // Import adds all four rows after the existing one, whose 执教课程 is null.
            QCOMPARE(book.column(u"teacher"_qs, u"执教课程"_qs),
                     (QVariantList{QVariant(), u"语文"_qs, u"数学"_qs, u"英语"_qs, u"体育"_qs}));
        }
    }
}

void TestRoster::importIsAllOrNothing()
{
    TestBook book;
    Database db = book.open();
    // A row that the book itself refuses halfway through the import.
    QVERIFY(db.exec(u"CREATE TRIGGER refuse BEFORE INSERT ON class WHEN NEW.\"姓名\" = '坏' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs));
    Result<RosterPlan> p = plan(db, u"姓名\n甲\n乙\n坏\n丁\n"_qs);
    QVERIFY(p.isOk());
    Result<RosterImported> done = importRoster(db, p.value(), DuplicateNames::Import);
    QVERIFY(!done.isOk());
    QVERIFY2(done.code() == Status::Code::RosterNotImported && done.status().cause() && done.status().cause()->code() == Status::Code::AtLine && done.status().cause()->details().number == 4, qPrintable(done.toString()));
    QVERIFY(!db.inTransaction());
    // The two rows inserted before 坏 are rolled back as well.
    QVERIFY(book.column(u"class"_qs, u"姓名"_qs).isEmpty());
}

void TestRoster::importKeepsSearchKeysCurrent()
{
    TestBook book;
    Database db = book.open();
    QVERIFY(ensurePersonKeyStorage(db));
    Result<RosterPlan> p = plan(db, u"姓名\n张三\n欧阳修\n"_qs);
    QVERIFY(p.isOk());
    Result<RosterImported> done = importRoster(db, p.value(), DuplicateNames::Import);
    QVERIFY(done.isOk());
    Result<StaleKeys> stale = findStalePersonKeys(db);
    QVERIFY(stale.isOk());
    QVERIFY(stale->stale.isEmpty());
    Result<QHash<qint64, StoredKey>> keys = readPersonKeys(db, PersonKind::Classmate);
    QVERIFY(keys.isOk());
    QCOMPARE(keys->size(), 2);
    // rowIds follow file order, so index 1 is 欧阳修.
    QCOMPARE(keys->value(done->rowIds[1]).name, u"欧阳修"_qs);
}

void TestRoster::tenThousandRows()
{
    TestBook book;
    Database db = book.open();
    QByteArray bytes = gb18030(u"姓名,性别,生日,手机,家庭住址\r\n"_qs);
    // Each row has a unique name, a month cycling 1 to 12 and a day cycling 1 to 28, a phone of
    // 139 plus eight zero-padded digits, and a quoted address that contains the delimiter.
    for (int i = 0; i < 10000; ++i)
        bytes += gb18030(u"同学%1,女,1990-%2-%3,139%4,\"北京市,海淀区\"\r\n"_qs.arg(i).arg(i % 12 + 1).arg(i % 28 + 1).arg(i, 8, 10, QLatin1Char('0')));
    Result<CsvTable> t = parseCsv(bytes);
    QVERIFY(t.isOk());
    Result<RosterPlan> p = planRoster(db, PersonKind::Classmate, t.value(), guessRosterMapping(t->rows[0].fields, PersonKind::Classmate), true);
    QVERIFY(p.isOk());
    QCOMPARE(p->rows.size(), 10000);
    QCOMPARE(p->errorCount(), 0);
    Result<RosterImported> done = importRoster(db, p.value(), DuplicateNames::Skip);
    QVERIFY(done.isOk());
    QCOMPARE(done->imported, 10000);
    const QVariantList addresses = book.column(u"class"_qs, u"家庭住址"_qs);
    QCOMPARE(addresses.size(), 10000);
    QCOMPARE(addresses.last().toString(), u"北京市,海淀区"_qs);
    // For i = 9999, 9999 % 12 + 1 = 4 and 9999 % 28 + 1 = 4, so the last birthday has month 04 and
    // day 04.
    QCOMPARE(book.column(u"class"_qs, u"生日"_qs).last().toString(), u"1990-04-04"_qs);
}

void TestRoster::photosMatchByFileName()
{
    TestBook book;
    // Two people share 李四, and 孙八 gets a photo stored up front.
    for (const QString& name : {u"张三"_qs, u"李四"_qs, u"李四"_qs, u"赵六"_qs, u"钱七"_qs})
        book.insert(u"class"_qs, {{u"姓名"_qs, name}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"孙八"_qs}, {u"照片"_qs, makeJpeg(4, 4)}});
    QTemporaryDir photos;
    const QByteArray zhang = makeJpeg(20, 30);
    const QByteArray sun = makeJpeg(10, 10, Qt::blue);
    // Each file tests one outcome: 张三 matches once, 李四 belongs to two people, 王五 is no one, 赵六's
    // content is not a JPEG, 钱七 has two files, and 孙八's match would replace a photo. The .txt file
    // is listed nowhere.
    writeFile(photos.path(), u"张三.jpg"_qs, zhang);
    writeFile(photos.path(), u"李四.jpg"_qs, makeJpeg(5, 5));
    writeFile(photos.path(), u"王五.JPG"_qs, makeJpeg(5, 5));
    writeFile(photos.path(), u"赵六.jpg"_qs, "not a photo");
    writeFile(photos.path(), u"钱七.jpg"_qs, makeJpeg(5, 5));
    writeFile(photos.path(), u"钱七.jpeg"_qs, makeJpeg(6, 6));
    writeFile(photos.path(), u"孙八.jpeg"_qs, sun);
    writeFile(photos.path(), u"说明.txt"_qs, "x");

    Database db = book.open();
    Result<PhotoMatchPlan> matched = planPhotoMatch(db, PersonKind::Classmate, photos.path());
    QVERIFY(matched.isOk());
    QStringList names;
    for (const PhotoMatch& m : matched->matched)
        names << m.name + (m.replaces ? u"*"_qs : QString());
    // An asterisk marks a match that would replace a stored photo.
    QCOMPARE(names, (QStringList{u"孙八*"_qs, u"张三"_qs}));
    QCOMPARE(matched->noSuchPerson, QStringList{u"王五.JPG"_qs});
    // A name shared by several people and a person with several files both end in sharedName.
    QCOMPARE(matched->sharedName, (QStringList{u"李四.jpg"_qs, u"钱七.jpeg"_qs, u"钱七.jpg"_qs}));
    QCOMPARE(matched->notJpeg, QStringList{u"赵六.jpg"_qs});

    // With replace false, only 张三's photo is written, and 孙八 keeps the photo stored before.
    Result<int> kept = applyPhotoMatch(db, PersonKind::Classmate, matched.value(), false);
    QVERIFY(kept.isOk());
    QCOMPARE(kept.value(), 1);
    QVariantList stored = book.column(u"class"_qs, u"照片"_qs);
    // In insertion order, index 0 is 张三, 1 is the first 李四 and 5 is 孙八.
    QCOMPARE(stored[0].toByteArray(), zhang);
    QVERIFY(stored[1].isNull());
    QCOMPARE(stored[5].toByteArray(), makeJpeg(4, 4));

    // With replace true, both matches are written and 孙八's photo becomes the new one.
    Result<int> replaced = applyPhotoMatch(db, PersonKind::Classmate, matched.value(), true);
    QVERIFY(replaced.isOk());
    QCOMPARE(replaced.value(), 2);
    QCOMPARE(book.column(u"class"_qs, u"照片"_qs)[5].toByteArray(), sun);
}

QTEST_GUILESS_MAIN(TestRoster)
#include "tst_roster.moc"
