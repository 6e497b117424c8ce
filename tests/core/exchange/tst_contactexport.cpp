/*
 * Exercises the contact export: vCard 3.0 output through exportVCard and its helpers
 * foldVCardLine, escapeVCardText and splitPersonName, and roster CSV output through
 * exportRosterCsv. Each database test fills a TestBook, opens it as a Database, writes into a
 * QTemporaryDir and reads the file back. The read goes through the local unfold and valueOf
 * helpers, through the Python vobject or csv modules run with QProcess, or through the program's
 * own parseCsv, guessRosterMapping, planRoster and importRoster path. Cancelled and failed exports
 * must leave the target untouched. CSV cells must not start the way a spreadsheet formula does,
 * while the import still gives back every value.
 */
#include "Jpeg.h"
#include "TestBook.h"
#include "TestFiles.h"

#include "core/exchange/ContactExport.h"
#include "core/exchange/Csv.h"
#include "core/exchange/RosterImport.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace mb;

namespace {

// The content lines of a vCard file with folding undone.
QList<QByteArray> unfold(const QByteArray& file)
{
    // A folded line continues after CRLF plus one space, so deleting every such triple joins the
    // pieces back; for example "AB\r\n C\r\n" becomes "ABC\r\n".
    QByteArray joined = file;
    joined.replace("\r\n ", "");
    // Splitting on LF alone leaves a CR on each piece and an empty piece after the final line
    // break; the loop and removeAll below drop both, so "ABC\r\n" ends as the single line "ABC".
    QList<QByteArray> lines = joined.split('\n');
    for (QByteArray& l : lines)
        l.chop(l.endsWith('\r') ? 1 : 0);
    lines.removeAll(QByteArray());
    return lines;
}

QByteArray valueOf(const QList<QByteArray>& lines, const QByteArray& property, int nth = 0)
{
    for (const QByteArray& l : lines) {
        // The && short-circuit decrements nth only on matching lines, so nth = 1 skips exactly one
        // match.
        if (l.startsWith(property + ':') && nth-- == 0)
            return l.mid(property.size() + 1);
    }
    return "<none>";
}

} // namespace

class TestContactExport : public QObject {
    Q_OBJECT
private slots:
    void foldsAt75Octets_data();
    void foldsAt75Octets();
    void escapesText_data();
    void escapesText();
    void splitsNames_data();
    void splitsNames();
    void vcardHoldsEveryone();
    void vcardReadsInAnotherProgramsParser();
    void failedOrCancelledExportLeavesNoFile();
    void csvImportsBackWithoutLoss();
    void csvValuesNeverRunAsFormulas_data();
    void csvValuesNeverRunAsFormulas();
};

// Rows sit below, at and one over the 75-octet limit, plus a long base64 photo line and three-byte
// UTF-8 text. In the last row, "NOTE:a" (6 octets) plus 23 characters fills the first line at
// exactly 75. Each continuation then has 74 octets after its space, which is not a multiple of 3,
// so the folder has to break before a character it would otherwise split.
void TestContactExport::foldsAt75Octets_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("short") << QByteArray("FN:张三");
    QTest::newRow("exactly 75") << QByteArray(75, 'a');
    QTest::newRow("76") << QByteArray(76, 'b');
    QTest::newRow("long base64") << QByteArray("PHOTO;ENCODING=b;TYPE=JPEG:") + QByteArray(1000, 'x').toBase64();
    QTest::newRow("chinese across the fold") << QByteArray("NOTE:a") + u"同学赠言：毕业快乐，前程似锦！"_qs.repeated(8).toUtf8();
}

// Each physical line must fit 75 octets once its CR is removed, begin with a space exactly when it
// is a continuation and hold only whole UTF-8 characters; unfolding must give back the input.
void TestContactExport::foldsAt75Octets()
{
    QFETCH(QByteArray, line);
    const QByteArray folded = foldVCardLine(line);
    QVERIFY(folded.endsWith("\r\n"));
    // chopped(2) drops the final CRLF so the split yields no empty trailing piece; the other
    // pieces still carry a CR, removed in the loop.
    const QList<QByteArray> physical = folded.chopped(2).split('\n');
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QByteArray p = physical[i];
        if (p.endsWith('\r'))
            p.chop(1);
        QVERIFY2(p.size() <= 75, p.constData());
        // Only continuation lines may start with a space, since a leading space on the first line
        // would be read as a fold.
        QCOMPARE(p.startsWith(' '), i > 0);
        // Each physical line is whole UTF-8.
        QVERIFY(QString::fromUtf8(p).toUtf8() == p);
    }
    // A line of exactly 75 octets must stay whole, while 76 must fold.
    QCOMPARE(physical.size() > 1, line.size() > 75);
    QCOMPARE(unfold(folded).value(0), line);
}

// CRLF and a lone LF both become the two characters backslash and n, so "一\r\n二" escapes to one
// \n, not two; backslash, comma and semicolon each get a backslash in front.
void TestContactExport::escapesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("plain") << u"北京市海淀区"_qs << u"北京市海淀区"_qs.toUtf8();
    QTest::newRow("comma semicolon") << u"a,b;c"_qs << QByteArray("a\\,b\\;c");
    QTest::newRow("backslash") << u"C:\\x"_qs << QByteArray("C:\\\\x");
    QTest::newRow("line breaks") << u"一\r\n二\n三"_qs << u"一\\n二\\n三"_qs.toUtf8();
}

void TestContactExport::escapesText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, escaped);
    QCOMPARE(escapeVCardText(text), escaped);
}

// The rows show the split rule: the first character is the family name, except that a
// three-character name beginning with a compound surname gives that surname two characters. A
// two-character name beginning like one still splits one and one, so the given name is not left
// empty. A one-character name, or a Latin name with a space, has no family part and goes whole
// into the given name.
void TestContactExport::splitsNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("given");
    QTest::newRow("two characters") << u"张三"_qs << u"张"_qs << u"三"_qs;
    QTest::newRow("compound surname") << u"欧阳修"_qs << u"欧阳"_qs << u"修"_qs;
    QTest::newRow("two-character name starting like a compound") << u"欧阳"_qs << u"欧"_qs << u"阳"_qs;
    QTest::newRow("latin with space") << u"Li Lei"_qs << QString() << u"Li Lei"_qs;
    QTest::newRow("one character") << u"杨"_qs << QString() << u"杨"_qs;
}

void TestContactExport::splitsNames()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(QString, given);
    QCOMPARE(splitPersonName(name), std::make_pair(family, given));
}

// One teacher and two classmates; the second classmate's photo is a PNG, to check its conversion
// to JPEG.
void TestContactExport::vcardHoldsEveryone()
{
    TestBook book;
    const QByteArray photo = makeJpeg(40, 60);
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}, {u"执教课程"_qs, u"语文"_qs}, {u"工作单位"_qs, u"第一中学"_qs},
                                {u"手机"_qs, u"13900000000"_qs}, {u"恩师留言"_qs, u"好好学习,\n天天向上"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"欧阳修"_qs}, {u"生日"_qs, u"1990-03-07"_qs}, {u"电话"_qs, u"010-1234"_qs},
                              {u"E-Mail"_qs, u"oy@example.org"_qs}, {u"家庭住址"_qs, u"北京市;海淀区"_qs},
                              {u"QQ"_qs, u"12345"_qs}, {u"照片"_qs, photo}});
    // The PNG is encoded into memory through a QBuffer, so no file is needed.
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::green);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    book.insert(u"class"_qs, {{u"姓名"_qs, u"李四"_qs}, {u"照片"_qs, pngBytes}});

    Database db = book.open();
    QTemporaryDir out;
    const QString path = out.filePath(u"all.vcf"_qs);
    QList<int> steps;
    // The callback records done * 10 + total, so {13, 23, 33} means one report after each of the
    // three cards, each with total 3; returning true lets the export go on.
    Result<int> written = exportVCard(db, path, [&](int done, int total) {
        steps << done * 10 + total;
        return true;
    });
    QVERIFY2(written.isOk(), qPrintable(written.toString()));
    QCOMPARE(written.value(), 3);
    QCOMPARE(steps, (QList<int>{13, 23, 33}));

    const QByteArray bytes = readBytes(path);
    // Splitting on LF keeps the CR on each piece, so 76 is the 75-octet limit plus that CR.
    for (const QByteArray& physical : bytes.split('\n'))
        QVERIFY(physical.size() <= 76); // 75 octets and the CR
    const QList<QByteArray> lines = unfold(bytes);
    QCOMPARE(lines.count("BEGIN:VCARD"), 3);
    QCOMPARE(lines.count("VERSION:3.0"), 3);
    QCOMPARE(valueOf(lines, "FN"), u"王老师"_qs.toUtf8());
    // N carries the family and given names from splitPersonName, then three empty components.
    QCOMPARE(valueOf(lines, "N"), u"王;老师;;;"_qs.toUtf8());
    QCOMPARE(valueOf(lines, "ORG"), u"第一中学"_qs.toUtf8());
    QCOMPARE(valueOf(lines, "TITLE"), u"语文"_qs.toUtf8());
    QCOMPARE(valueOf(lines, "TEL;TYPE=CELL,VOICE"), QByteArray("13900000000"));
    // The note starts with the field name 恩师留言 and a full-width colon; the comma gets a backslash
    // and the line break becomes \n.
    QCOMPARE(valueOf(lines, "NOTE"), u"恩师留言：好好学习\\,\\n天天向上"_qs.toUtf8());
    // Index 1 takes the second card's N line, where the compound surname 欧阳 is split off 欧阳修.
    QCOMPARE(valueOf(lines, "N", 1), u"欧阳;修;;;"_qs.toUtf8());
    QCOMPARE(valueOf(lines, "BDAY"), QByteArray("1990-03-07"));
    QCOMPARE(valueOf(lines, "TEL;TYPE=HOME,VOICE"), QByteArray("010-1234"));
    QCOMPARE(valueOf(lines, "EMAIL;TYPE=INTERNET"), QByteArray("oy@example.org"));
    // The address fills only the third, street, component, and its semicolon is escaped so it does
    // not end the component.
    QCOMPARE(valueOf(lines, "ADR;TYPE=HOME"), u";;北京市\\;海淀区;;;;"_qs.toUtf8());
    QCOMPARE(valueOf(lines, "X-QQ"), QByteArray("12345"));
    // The second CATEGORIES line falls on a classmate card, which is tagged 同学.
    QCOMPARE(valueOf(lines, "CATEGORIES", 1), u"同学"_qs.toUtf8());
    // The first PHOTO is 欧阳修's JPEG, which must come back byte for byte, not re-encoded.
    QCOMPARE(QByteArray::fromBase64(valueOf(lines, "PHOTO;ENCODING=b;TYPE=JPEG")), photo);
    // A picture stored in another format goes out as JPEG.
    const QByteArray converted = QByteArray::fromBase64(valueOf(lines, "PHOTO;ENCODING=b;TYPE=JPEG", 1));
    // The decoded bytes must begin with the JPEG start-of-image marker and decode to the PNG's 8
    // by 8 pixels.
    QVERIFY(converted.startsWith("\xFF\xD8\xFF"));
    QCOMPARE(QImage::fromData(converted).size(), QSize(8, 8));
}

// Another program's reader, as contact managers use it, reads what we write: every card, its name, numbers and photo.
void TestContactExport::vcardReadsInAnotherProgramsParser()
{
    // The teacher note mixes a semicolon, a comma, a line break and a colon, and the escaping must
    // let the parser restore each of them.
    TestBook book;
    const QByteArray photo = makeJpeg(30, 20);
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"司马光"_qs}, {u"手机"_qs, u"13900000000"_qs},
                                {u"恩师留言"_qs, u"第一行;第二行,\n还有：冒号"_qs}, {u"照片"_qs, photo}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"Li Lei"_qs}, {u"E-Mail"_qs, u"li@example.org"_qs},
                              {u"家庭住址"_qs, u"上海市,浦东新区"_qs}, {u"生日"_qs, u"2000-02-29"_qs}});
    Database db = book.open();
    QTemporaryDir out;
    const QString path = out.filePath(u"all.vcf"_qs);
    QVERIFY(exportVCard(db, path, [](int, int) { return true; }).isOk());

    // Debian's own interpreter, where scripts/install-deps.sh --test puts python3-vobject.
    const QString script = uR"(
import sys, json, base64, vobject
cards = list(vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()))
out = []
for c in cards:
    d = {'fn': c.fn.value, 'n': [c.n.value.family, c.n.value.given]}
    d['tel'] = [t.value for t in c.contents.get('tel', [])]
    d['email'] = [e.value for e in c.contents.get('email', [])]
    d['note'] = [n.value for n in c.contents.get('note', [])]
    d['adr'] = [a.value.street for a in c.contents.get('adr', [])]
    d['bday'] = [b.value for b in c.contents.get('bday', [])]
    d['photo'] = [len(p.value) for p in c.contents.get('photo', [])]
    out.append(d)
print(json.dumps(out, ensure_ascii=False))
)"_qs;
    QProcess python;
    // The script gets the file path as sys.argv[1] and prints one JSON object per card, with
    // ensure_ascii off so Chinese text reaches QJsonDocument unchanged.
    python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, script, path});
    QVERIFY(python.waitForFinished(60000));
    const QByteArray err = python.readAllStandardError();
    // A missing vobject module makes Python exit non-zero, and its traceback on standard error
    // becomes the failure message.
    QVERIFY2(python.exitCode() == 0, err.constData()); // python3-vobject comes from scripts/install-deps.sh --test
    const QJsonArray cards = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(cards.size(), 2);
    const QJsonObject teacher = cards[0].toObject();
    QCOMPARE(teacher[u"fn"_qs].toString(), u"司马光"_qs);
    // vobject reports the family component, which must be the compound surname 司马.
    QCOMPARE(teacher[u"n"_qs].toArray()[0].toString(), u"司马"_qs);
    QCOMPARE(teacher[u"tel"_qs].toArray()[0].toString(), u"13900000000"_qs);
    // After unescaping, the note equals the stored text with its 恩师留言 prefix.
    QCOMPARE(teacher[u"note"_qs].toArray()[0].toString(), u"恩师留言：第一行;第二行,\n还有：冒号"_qs);
    // vobject decodes the base64, so the length must equal the stored JPEG's size even though the
    // base64 was folded over many lines.
    QCOMPARE(teacher[u"photo"_qs].toArray()[0].toInt(), photo.size());
    const QJsonObject classmate = cards[1].toObject();
    QCOMPARE(classmate[u"fn"_qs].toString(), u"Li Lei"_qs);
    QCOMPARE(classmate[u"email"_qs].toArray()[0].toString(), u"li@example.org"_qs);
    // The comma must be escaped in ADR so that vobject does not split the street at it.
    QCOMPARE(classmate[u"adr"_qs].toArray()[0].toString(), u"上海市,浦东新区"_qs);
    QCOMPARE(classmate[u"bday"_qs].toArray()[0].toString(), u"2000-02-29"_qs);
}

void TestContactExport::failedOrCancelledExportLeavesNoFile()
{
    TestBook book;
    book.insert(u"class"_qs, {{u"姓名"_qs, u"甲"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"乙"_qs}});
    Database db = book.open();
    QTemporaryDir out;
    // old.vcf is the target for all four attempts below, the CSV ones included, so any write to it
    // would show.
    const QString path = writeFile(out.path(), u"old.vcf"_qs, "old contents");
    for (const QString& format : {u"vcf"_qs, u"csv"_qs}) {
        // Returning false at the first progress report cancels; the export must then fail with
        // ExportCancelled while the existing file keeps its bytes.
        const ExportProgress stopAtFirst = [](int, int) { return false; };
        Result<int> stopped = format == u"vcf"_qs ? exportVCard(db, path, stopAtFirst)
                                                  : exportRosterCsv(db, PersonKind::Classmate, path, stopAtFirst);
        QVERIFY(!stopped.isOk());
        QCOMPARE(stopped.code(), Status::Code::ExportCancelled);
        QCOMPARE(readBytes(path), QByteArray("old contents"));
        // A path under folders that do not exist makes the write fail; the error's details must
        // carry that path.
        const QString nowhere = out.filePath(u"missing/folder/x."_qs + format);
        Result<int> failed = format == u"vcf"_qs ? exportVCard(db, nowhere) : exportRosterCsv(db, PersonKind::Classmate, nowhere);
        QVERIFY(!failed.isOk());
        QVERIFY2(failed.status().details().path.contains(nowhere), qPrintable(failed.toString()));
    }
    // Neither cancelled nor failed exports may leave a partial or extra file in the folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{u"old.vcf"_qs});
}

void TestContactExport::csvImportsBackWithoutLoss()
{
    for (PersonKind kind : {PersonKind::Teacher, PersonKind::Classmate}) {
        TestBook from;
        const QString table = tableOf(kind).name;
        const QStringList columns = rosterColumns(kind);
        // Every column filled with something awkward for CSV: separators, quotes, line breaks, edge spaces.
        for (int person = 0; person < 3; ++person) {
            // Per column: 姓名 gets a unique name. 生日 gets a valid date for persons 0 and 1, and
            // nothing for person 2; %1 appears twice, so person 1 gives month 02 and day 12. Memo
            // columns get the awkward text below. Other columns get "n,\"column\"" cut to the
            // column's size, so the value passes the length check.
            QList<std::pair<QString, QVariant>> values;
            for (const QString& c : columns) {
                QString v;
                if (c == u"姓名"_qs)
                    v = u"人%1"_qs.arg(person);
                else if (c == u"生日"_qs)
                    v = person == 2 ? QString() : u"1990-0%1-1%1"_qs.arg(person + 1);
                else if (tableOf(kind).column(c)->type == ColumnType::Memo)
                    v = u"第一行, \"引号\"\r\n第二行\n 第三行 "_qs;
                else
                    v = (u"%1,\"%2\""_qs.arg(person).arg(c)).left(tableOf(kind).column(c)->size);
                // An empty value goes in as a null QVariant, so that the column comparison after
                // the import holds.
                values.append({c, v.isEmpty() ? QVariant() : QVariant(v)});
            }
            from.insert(table, values);
        }
        QTemporaryDir out;
        const QString path = out.filePath(u"roster.csv"_qs);
        {
            Database db = from.open();
            Result<int> written = exportRosterCsv(db, kind, path);
            QVERIFY2(written.isOk(), qPrintable(written.toString()));
            QCOMPARE(written.value(), 3);
        }
        // The file must begin with the UTF-8 byte-order mark.
        QVERIFY(readBytes(path).startsWith(kUtf8Bom));

        TestBook to;
        Database db = to.open();
        Result<CsvTable> parsed = parseCsv(readBytes(path));
        QVERIFY(parsed.isOk());
        // The export's header must map straight back to rosterColumns in the same order, so no
        // manual mapping is needed.
        const QStringList mapping = guessRosterMapping(parsed->rows[0].fields, kind);
        QCOMPARE(mapping, columns);
        Result<RosterPlan> plan = planRoster(db, kind, parsed.value(), mapping, true);
        QVERIFY(plan.isOk());
        QCOMPARE(plan->errorCount(), 0);
        // DuplicateNames::Import keeps rows even when a name is already there, so all three come
        // back.
        QVERIFY(importRoster(db, plan.value(), DuplicateNames::Import).isOk());
        for (const QString& c : columns)
            QCOMPARE(to.column(table, c), from.column(table, c));
    }
}

// written is the cell as Python's csv module reads it. A value starting with =, +, -, @, tab or CR
// gets one apostrophe in front, and so does a value whose leading apostrophes are followed by one
// of those. An apostrophe before other text, an apostrophe alone, a sign later in the value and an
// empty value go out as they are.
void TestContactExport::csvValuesNeverRunAsFormulas_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written"); // the cell as a CSV reader gives it
    const QString link = u"=HYPERLINK(\"http://example.org/x\",\"点我\")"_qs;
    QTest::newRow("formula") << u"同学赠言"_qs << link << u"'"_qs + link;
    QTest::newRow("mobile with country code") << u"手机"_qs << u"+86 13900000000"_qs << u"'+86 13900000000"_qs;
    QTest::newRow("minus") << u"备注"_qs << u"-1+2"_qs << u"'-1+2"_qs;
    QTest::newRow("at") << u"E-Mail"_qs << u"@SUM(1)"_qs << u"'@SUM(1)"_qs;
    QTest::newRow("tab") << u"同学赠言"_qs << u"\t=1+1"_qs << u"'\t=1+1"_qs;
    QTest::newRow("carriage return") << u"同学赠言"_qs << u"\r=1+1\r\n第二行"_qs << u"'\r=1+1\r\n第二行"_qs;
    QTest::newRow("name") << u"姓名"_qs << u"-李雷"_qs << u"'-李雷"_qs;
    // An apostrophe of the value's own before a formula: one more, so that the import takes off only the added one.
    QTest::newRow("apostrophe before a formula") << u"同学赠言"_qs << u"'=1+1"_qs << u"''=1+1"_qs;
    QTest::newRow("apostrophes before a sign") << u"备注"_qs << u"''+1"_qs << u"'''+1"_qs;
    QTest::newRow("apostrophe before text") << u"同学赠言"_qs << u"'s 同学"_qs << u"'s 同学"_qs;
    QTest::newRow("apostrophe alone") << u"备注"_qs << u"'"_qs << u"'"_qs;
    QTest::newRow("sign later in the value") << u"电话"_qs << u"010-1234"_qs << u"010-1234"_qs;
    QTest::newRow("normal") << u"同学赠言"_qs << u"毕业快乐"_qs << u"毕业快乐"_qs;
    QTest::newRow("empty") << u"备注"_qs << QString() << QString();
}

// What a spreadsheet opens runs nothing, and the roster import still gives back every value as it was.
void TestContactExport::csvValuesNeverRunAsFormulas()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, written);
    const PersonKind kind = PersonKind::Classmate;
    const QString table = tableOf(kind).name;
    const QStringList columns = rosterColumns(kind);
    const qsizetype at = columns.indexOf(column);
    QVERIFY(at >= 0);
    TestBook from;
    // The tested column is stored with a name and a mobile number starting with +, unless either
    // is the tested column itself, so each row also checks a second prefixed cell coming back.
    QList<std::pair<QString, QVariant>> values{{column, value.isEmpty() ? QVariant() : QVariant(value)}};
    if (column != u"姓名"_qs)
        values.append({u"姓名"_qs, u"张三"_qs});
    if (column != u"手机"_qs)
        values.append({u"手机"_qs, u"+8613900000000"_qs});
    from.insert(table, values);
    QTemporaryDir out;
    const QString path = out.filePath(u"roster.csv"_qs);
    {
        Database db = from.open();
        QVERIFY(exportRosterCsv(db, kind, path).isOk());
    }

    // utf-8-sig drops the byte-order mark, and newline='' lets the csv module keep CR and CRLF
    // inside quoted cells.
    const QString script = uR"(
import sys, csv, json
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))
)"_qs;
    QProcess python;
    python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, script, path});
    // Without the interpreter the test is skipped rather than failed.
    if (!python.waitForStarted(10000))
        QSKIP("no /usr/bin/python3");
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // One header row and one record, each with a cell for every roster column.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toArray().size(), columns.size());
    const QJsonArray cells = rows[1].toArray();
    QCOMPARE(cells.size(), columns.size());
    // No cell of the record may begin with a character listed below; the header row is left
    // unchecked.
    for (const QJsonValue& cell : cells) {
        const QString text = cell.toString();
        QVERIFY2(text.isEmpty() || !QStringView(u"=+-@\t\r").contains(text.front()), qPrintable(text));
    }
    QCOMPARE(cells[at].toString(), written);

    TestBook to;
    Database db = to.open();
    Result<CsvTable> parsed = parseCsv(readBytes(path));
    QVERIFY(parsed.isOk());
    const QStringList mapping = guessRosterMapping(parsed->rows[0].fields, kind);
    Result<RosterPlan> plan = planRoster(db, kind, parsed.value(), mapping, true);
    QVERIFY(plan.isOk());
    QCOMPARE(plan->errorCount(), 0);
    QVERIFY(importRoster(db, plan.value(), DuplicateNames::Import).isOk());
    // The import must take off exactly the added apostrophe, so every column equals the source.
    for (const QString& c : columns)
        QCOMPARE(to.column(table, c), from.column(table, c));
}

QTEST_GUILESS_MAIN(TestContactExport)
#include "tst_contactexport.moc"
