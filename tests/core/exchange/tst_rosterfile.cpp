// The roster read from its file a piece at a time: the same records, refusals, checks and import as the whole file
// in memory gives, for files larger than a piece and than the lists the dialog shows.
#include "TestBook.h"
#include "TestFiles.h"

#include "core/exchange/Csv.h"
#include "core/exchange/RosterImport.h"
#include "core/people/PersonKeyStore.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

namespace {

QByteArray gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

// A record as the tests compare them: its line, then its fields.
QStringList shown(const CsvRow& row)
{
    return QStringList{QString::number(row.line)} + row.fields;
}

QList<QStringList> shown(const QList<CsvRow>& rows)
{
    QList<QStringList> out;
    for (const CsvRow& r : rows)
        out << shown(r);
    return out;
}

// More than one piece of the reader (256 KB): `rows` people, some with a date that is none, some whose name comes
// again far apart in the file. Returns the text; `problems` gets the lines the check must list, in order.
QString bigRoster(int rows, QList<int>* problems = nullptr)
{
    QString text = u"姓名,性别,生日,手机,家庭住址\r\n"_qs;
    for (int i = 0; i < rows; ++i) {
        const int line = i + 2;
        QString name = u"同学%1"_qs.arg(i);
        QString date = u"1990/%1/%2"_qs.arg(i % 12 + 1).arg(i % 28 + 1);
        if (i % 501 == 7) {
            date = u"1990/2/30"_qs; // stored without it
            if (problems)
                *problems << line;
        } else if (i > 0 && i % 1000 == 0) {
            name = u"同学%1"_qs.arg(i / 1000); // the name of a row far up the file
            if (problems)
                *problems << line;
        } else if (i == rows - 1) {
            name = u"老同学"_qs; // already in the book
            if (problems)
                *problems << line;
        }
        text += u"%1,女,%2,139%3,\"北京市,海淀区\"\r\n"_qs.arg(name, date).arg(i, 8, 10, QLatin1Char('0'));
    }
    return text;
}

} // namespace

class TestRosterFile : public QObject {
    Q_OBJECT
private slots:
    void piecesParseAsTheWholeText_data();
    void piecesParseAsTheWholeText();
    void fileReadsAndRefusesAsItsBytes_data();
    void fileReadsAndRefusesAsItsBytes();
    void checkOfTheFileCountsAsThePlan();
    void importFromTheFileStoresWhatThePlanStores();
    void fileChangedSinceTheCheckIsRefused();
};

void TestRosterFile::piecesParseAsTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quoted delimiters, doubled quotes, CRLF") << u"a,\"b,c\",\"say \"\"hi\"\"\"\r\n1,2,3\r\n"_qs;
    QTest::newRow("line breaks inside quotes, blank lines") << u"\"x\r\ny\",z\r\n\r\n\n\"p\rq\",r\rlast"_qs;
    QTest::newRow("tab delimited, first record quoted over lines") << u"\"a,\nb\"\tc\td\n1\t2\t3\n"_qs;
    QTest::newRow("quote inside an unquoted field, text after a quote") << u"ab\"c,\"d\"e,f\n\"\"\n"_qs;
    QTest::newRow("unpaired quote") << u"a,b\nc,\"d\ne\n"_qs;
    QTest::newRow("ends in a quote and a carriage return") << u"a,\"b\"\r"_qs;
}

// Every cut of the text into pieces gives the records, lines and delimiter that parsing it whole gives.
void TestRosterFile::piecesParseAsTheWholeText()
{
    QFETCH(QString, text);
    CsvParser whole;
    QList<CsvRow> expected;
    whole.feed(text, true, expected);
    QVERIFY(!expected.isEmpty());
    for (int size : {1, 2, 3, 5}) {
        for (int offset = 0; offset < size; ++offset) {
            CsvParser parser;
            QList<CsvRow> rows;
            qsizetype at = 0;
            for (qsizetype n = offset; at < text.size(); n = size) {
                const qsizetype take = std::min<qsizetype>(std::max<qsizetype>(n, 1), text.size() - at);
                parser.feed(QStringView(text).sliced(at, take), false, rows);
                at += take;
            }
            parser.feed({}, true, rows);
            const QByteArray where = QByteArray("pieces of ") + QByteArray::number(size) + " from " +
                                     QByteArray::number(offset);
            QVERIFY2(shown(rows) == shown(expected), where.constData());
            QVERIFY2(parser.delimiter() == whole.delimiter(), where.constData());
            QVERIFY2(parser.unpairedQuoteLine() == whole.unpairedQuoteLine(), where.constData());
        }
    }
}

void TestRosterFile::fileReadsAndRefusesAsItsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString big = bigRoster(9000);
    QVERIFY(big.toUtf8().size() > 300 * 1024);
    QTest::newRow("UTF-8 over several pieces") << big.toUtf8();
    QTest::newRow("UTF-8 with a mark") << QByteArray(kUtf8Bom) + u"姓名\n张三\n"_qs.toUtf8();
    // Plain ASCII for more than a piece, then Chinese: found not to be UTF-8 only far into the file.
    QTest::newRow("GB18030 whose first piece reads as UTF-8")
        << gb18030(QString(300 * 1024, u'a') + u",b\n张三,李四\n"_qs);
    QTest::newRow("GB18030 throughout") << gb18030(big);
    QByteArray utf16("\xFF\xFE", 2);
    const QString shortRoster = u"姓名\t性别\r\n王五\t男\r\n"_qs;
    utf16 += QByteArray(reinterpret_cast<const char*>(shortRoster.utf16()), shortRoster.size() * 2);
    QTest::newRow("UTF-16 with a mark") << utf16;
    QTest::newRow("a NUL byte far into the file") << QByteArray(big.toUtf8()).append('\0').append("x\n");
    QTest::newRow("control characters") << QByteArray("\x01\x02\x03,a\n");
    QTest::newRow("unpaired quote after many records") << (big + u"\"open\n"_qs).toUtf8();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank lines only") << QByteArray("\r\n\r\n");
}

// The file read a piece at a time is taken or refused as parseCsv takes or refuses its bytes, with the same records.
void TestRosterFile::fileReadsAndRefusesAsItsBytes()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), u"roster.csv"_qs, bytes);
    const Result<CsvTable> whole = parseCsv(bytes);
    constexpr int kKept = 3;
    const Result<CsvFileSummary> scanned = scanCsvFile(path, kKept);
    QCOMPARE(scanned.code(), whole.code());
    if (!whole) {
        QCOMPARE(scanned.status().details().number, whole.status().details().number);
        return;
    }
    QCOMPARE(scanned->encoding, whole->encoding);
    QCOMPARE(scanned->delimiter, whole->delimiter);
    QCOMPARE(scanned->records, qint64(whole->rows.size()));
    QCOMPARE(shown(scanned->first), shown(whole->rows.mid(0, kKept)));
    int widest = 0;
    for (const CsvRow& r : whole->rows)
        widest = std::max(widest, int(r.fields.size()));
    QCOMPARE(scanned->widest, widest);

    // Every record, read again in the encoding found, is the one parsed whole.
    CsvReader reader;
    QVERIFY(reader.open(path, scanned->encoding));
    CsvRow row;
    qsizetype i = 0;
    bool same = true;
    while (reader.next(row))
        same = same && i < whole->rows.size() && shown(row) == shown(whole->rows[i++]);
    QVERIFY(reader.status());
    QVERIFY(same);
    QCOMPARE(i, whole->rows.size());
    QCOMPARE(reader.digest(), scanned->digest);
}

// The check reads the file record by record and counts what the plan of the whole table counts; it lists the first
// rows with problems, duplicates found across the whole file, and counts the rest.
void TestRosterFile::checkOfTheFileCountsAsThePlan()
{
    TestBook book;
    book.insert(u"class"_qs, {{u"姓名"_qs, u"老同学"_qs}});
    Database db = book.open();
    QList<int> problems;
    const QString text = bigRoster(12000, &problems);
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), u"roster.csv"_qs, gb18030(text));

    const Result<CsvTable> table = parseCsv(gb18030(text));
    QVERIFY(table.isOk());
    const QStringList mapping = guessRosterMapping(table->rows[0].fields, PersonKind::Classmate);
    const Result<RosterPlan> plan = planRoster(db, PersonKind::Classmate, table.value(), mapping, true);
    QVERIFY(plan.isOk());

    constexpr int kListed = 10;
    const Result<RosterCheck> check =
        checkRosterFile(db, PersonKind::Classmate, path, u"GB18030"_qs, mapping, true, kListed);
    QVERIFY2(check.isOk(), qPrintable(check.toString()));
    QCOMPARE(check->columns, plan->columns);
    QCOMPARE(check->rows, 12000);
    QCOMPARE(check->errors, plan->errorCount());
    QCOMPARE(check->duplicates, plan->duplicateCount());
    QCOMPARE(check->importableWithoutValues, plan->importableWithoutValuesCount());
    QCOMPARE(check->duplicates, 12); // eleven names again far down the file, one already in the book
    QVERIFY(check->errors > kListed);

    QList<int> listed;
    for (const RosterRow& r : check->listed)
        listed << r.line;
    QCOMPARE(listed, problems.mid(0, kListed));
    QCOMPARE(check->unlisted, int(problems.size()) - kListed);
    // A listed row says what the plan's row says.
    for (const RosterRow& r : check->listed) {
        const RosterRow& p = plan->rows[r.line - 2];
        QCOMPARE(r.error.code(), p.error.code());
        QCOMPARE(r.duplicate, p.duplicate);
        QCOMPARE(r.leftOut.size(), p.leftOut.size());
        QCOMPARE(r.name, p.name);
    }

    // Without a name column there is nothing to check.
    const Result<RosterCheck> noName =
        checkRosterFile(db, PersonKind::Classmate, path, u"GB18030"_qs, QStringList(5), true, kListed);
    QCOMPARE(noName.code(), Status::Code::NameColumnMissing);
}

// The import reads the file again and stores what importRoster stores from the plan, with every new person's keys;
// the values it lists are bounded and the rest counted.
void TestRosterFile::importFromTheFileStoresWhatThePlanStores()
{
    QList<int> problems;
    const QString text = bigRoster(6000, &problems);
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), u"roster.csv"_qs, text.toUtf8());
    const Result<CsvTable> table = parseCsv(text.toUtf8());
    QVERIFY(table.isOk());
    const QStringList mapping = guessRosterMapping(table->rows[0].fields, PersonKind::Classmate);

    for (DuplicateNames duplicates : {DuplicateNames::Skip, DuplicateNames::Import}) {
        // The same import from the plan, in a book of its own.
        TestBook fromPlan;
        fromPlan.insert(u"class"_qs, {{u"姓名"_qs, u"老同学"_qs}});
        Database planDb = fromPlan.open();
        const Result<RosterPlan> plan = planRoster(planDb, PersonKind::Classmate, table.value(), mapping, true);
        QVERIFY(plan.isOk());
        const Result<RosterImported> expected =
            importRoster(planDb, plan.value(), duplicates, RowsInError::ImportWithoutBadValues);
        QVERIFY(expected.isOk());

        TestBook book;
        book.insert(u"class"_qs, {{u"姓名"_qs, u"老同学"_qs}});
        Database db = book.open();
        QVERIFY(ensurePersonKeyStorage(db));
        const Result<RosterCheck> check =
            checkRosterFile(db, PersonKind::Classmate, path, u"UTF-8"_qs, mapping, true, 10);
        QVERIFY(check.isOk());
        constexpr int kLeftOutListed = 4;
        const Result<RosterImported> done =
            importRosterFile(db, check.value(), duplicates, RowsInError::ImportWithoutBadValues, kLeftOutListed);
        QVERIFY2(done.isOk(), qPrintable(done.toString()));
        QCOMPARE(done->imported, expected->imported);
        QCOMPARE(done->importedWithoutValues, expected->importedWithoutValues);
        QCOMPARE(done->skippedDuplicates, expected->skippedDuplicates);
        QCOMPARE(done->skippedErrors, expected->skippedErrors);
        QCOMPARE(done->leftOut.size(), qsizetype(kLeftOutListed));
        QCOMPARE(done->leftOut.size() + done->leftOutUnlisted, expected->leftOut.size());
        QCOMPARE(done->leftOut.first().line, expected->leftOut.first().line);
        for (const QString& column : {u"姓名"_qs, u"生日"_qs, u"手机"_qs, u"家庭住址"_qs})
            QVERIFY2(book.column(u"class"_qs, column) == fromPlan.column(u"class"_qs, column), qPrintable(column));

        // Each new person has the keys the directory reads, and none is stale.
        const Result<QHash<qint64, StoredKey>> keys = readPersonKeys(db, PersonKind::Classmate);
        QVERIFY(keys.isOk());
        QCOMPARE(keys->value(done->rowIds.last()).name, book.column(u"class"_qs, u"姓名"_qs).last().toString());
        const Result<StaleKeys> stale = findStalePersonKeys(db);
        QVERIFY(stale.isOk());
        QCOMPARE(stale->stale.size(), qsizetype(1)); // the person who was there before the key table, untouched by the import
    }
}

// A file saved again between the check and the import is refused, and the book is left as it was.
void TestRosterFile::fileChangedSinceTheCheckIsRefused()
{
    TestBook book;
    Database db = book.open();
    QVERIFY(ensurePersonKeyStorage(db));
    const QString text = bigRoster(4000);
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), u"roster.csv"_qs, text.toUtf8());
    const QStringList mapping = guessRosterMapping(text.section(u"\r\n"_qs, 0, 0).split(u','), PersonKind::Classmate);
    const Result<RosterCheck> check = checkRosterFile(db, PersonKind::Classmate, path, u"UTF-8"_qs, mapping, true, 10);
    QVERIFY(check.isOk());

    // The same size, one name changed near the end: after most rows would have been stored.
    QString changed = text;
    const qsizetype at = changed.lastIndexOf(u"同学3998"_qs);
    changed.replace(at, 6, u"同学XXXX"_qs);
    QCOMPARE(changed.toUtf8().size(), text.toUtf8().size());
    writeFile(path, changed.toUtf8());

    const Result<RosterImported> done =
        importRosterFile(db, check.value(), DuplicateNames::Import, RowsInError::ImportWithoutBadValues, 10);
    QCOMPARE(done.code(), Status::Code::RosterFileChanged);
    QCOMPARE(done.status().details().path, path);
    QVERIFY(!db.inTransaction());
    QVERIFY(book.column(u"class"_qs, u"姓名"_qs).isEmpty());
    const Result<QHash<qint64, StoredKey>> keys = readPersonKeys(db, PersonKind::Classmate);
    QVERIFY(keys.isOk());
    QVERIFY(keys->isEmpty());

    // Checked again, the file as it is now goes in.
    const Result<RosterCheck> again = checkRosterFile(db, PersonKind::Classmate, path, u"UTF-8"_qs, mapping, true, 10);
    QVERIFY(again.isOk());
    const Result<RosterImported> stored =
        importRosterFile(db, again.value(), DuplicateNames::Import, RowsInError::ImportWithoutBadValues, 10);
    QVERIFY(stored.isOk());
    QCOMPARE(stored->imported, 4000);
    QVERIFY(book.column(u"class"_qs, u"姓名"_qs).contains(u"同学XXXX"_qs));
}

QTEST_GUILESS_MAIN(TestRosterFile)
#include "tst_rosterfile.moc"
