/*
 * Tests Recordset as it is reached through an Adodc data control on a TestBook, a fresh book whose
 * own tables are teacher, class and school. Each test stores rows through the book, opens a data
 * control on a table or on a Query, drives the record set (moves, addNew, setValue, chunked
 * photos, update, cancelUpdate, deleteCurrent, refresh) and checks both what the record set shows
 * and what a second connection reads from the book. The helpers below open their own connections,
 * so they see only stored data and any lock the record set holds. Together the tests fix the moves
 * and ends, refused saves, pending photos, date rules, bound query values, batched reading and
 * jumps.
 */
#include "TestBook.h"

#include "core/storage/Adodc.h"
#include "core/storage/Recordset.h"

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

using namespace mb;

namespace {
// Column names are used as they stand by field(), book.column() and Query conditions.
const QString kName = u"姓名"_qs;
const QString kBirthday = u"生日"_qs;
const QString kPhoto = u"照片"_qs;

QString currentName(Recordset* rs)
{
    Result<QVariant> v = rs->field(kName).value();
    return v ? v->toString() : u"<none>"_qs;
}

// Byte i is (i * 31 + 7) mod 256, so byte 0 is 7 and byte 1 is 38; the pattern depends only on the
// index, so a shorter call is a prefix of a longer one and a fresh call can be compared with
// stored bytes.
QByteArray patternBytes(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 31 + 7) & 0xff);
    return bytes;
}

// Writes bytes the way the photo transfer does: null first, then 1024-byte chunks and a short last one.
Status appendInChunks(Field field, const QByteArray& bytes)
{
    // Appending is done after a setNull; secondPhotoReplacesTheFirst shows an append to a stored
    // photo without it being refused.
    if (Status s = field.setNull(); !s)
        return s;
    // For 2500 bytes the pieces are 1024, 1024 and 452; an empty array sends no piece, so the
    // field stays null.
    for (qsizetype offset = 0; offset < bytes.size(); offset += 1024) {
        if (Status s = field.appendChunk(QByteArrayView(bytes).sliced(offset, qMin<qsizetype>(1024, bytes.size() - offset)));
            !s)
            return s;
    }
    return Status::ok();
}

// True when a third connection takes the book's write lock at once, without waiting for anyone.
bool bookIsUnlocked(const TestBook& book)
{
    Database db = book.open();
    // A busy timeout of 0 makes the lock attempt below return at once with busy if any other
    // connection holds the write lock, instead of waiting for it.
    sqlite3_busy_timeout(db.handle(), 0);
    // BEGIN IMMEDIATE takes the write lock; a failure here means someone else holds it.
    if (!db.exec(u"BEGIN IMMEDIATE"_qs))
        return false;
    // The rollback releases the lock again, so the check itself leaves the book as it found it.
    return db.exec(u"ROLLBACK"_qs).isOk();
}

// Tables of the book: anything an edit left in the file beside the book's own three shows here.
qint64 tableCount(const TestBook& book)
{
    Database db = book.open();
    Result<Statement> tables = db.prepare(u"SELECT count(*) FROM sqlite_master WHERE type='table'"_qs);
    // Gives -1 when the count could not be read, which never equals an expected table count.
    return tables && tables->step().value() ? tables->columnInt64(0) : -1;
}

// The database refuses every new or changed teacher row, as it would a value it cannot take.
void refuseTeacherRows(const TestBook& book, bool refuse)
{
    Database db = book.open();
    // Makes two triggers, refuse_INSERT and refuse_UPDATE; RAISE(ABORT) stops the statement with
    // the text 'refused by the book', which refusedSaveLeavesTheBookToTheOtherViews looks for in
    // the status reason. Passing false drops the same two names.
    for (const char* event : {"INSERT", "UPDATE"}) {
        const QString name = u"refuse_%1"_qs.arg(QLatin1String(event));
        const Status s = refuse ? db.exec(u"CREATE TRIGGER %1 BEFORE %2 ON teacher BEGIN SELECT RAISE(ABORT, "
                                          "'refused by the book'); END"_qs.arg(name, QLatin1String(event)))
                                : db.exec(u"DROP TRIGGER %1"_qs.arg(name));
        QVERIFY2(s.isOk(), qPrintable(s.toString()));
    }
}
} // namespace

class TestRecordset : public QObject {
    Q_OBJECT
private slots:
    void movesFollowTheRows_data();
    void movesFollowTheRows();
    void emptySetRefusesEveryMove();
    void addNewThenUpdateStoresAndStaysCurrent();
    void refusedUpdateKeepsThePendingRow_data();
    void refusedUpdateKeepsThePendingRow();
    void refusedSaveLeavesTheBookToTheOtherViews_data();
    void refusedSaveLeavesTheBookToTheOtherViews();
    void editsKeepTheirPhotosApart();
    void chunksStagedByAnEarlierVersionAreSweptAtStart();
    void datesAreStoredInIsoForm();
    void chunksAreStoredExactly_data();
    void chunksAreStoredExactly();
    void chunksWaitForUpdateAndVanishOnCancel();
    void secondPhotoReplacesTheFirst();
    void deleteLeavesTheRightCurrentRow_data();
    void deleteLeavesTheRightCurrentRow();
    void refreshDropsThePendingEdit();
    void moveSavesThePendingEditFirst();
    void queryBindsValuesAsParameters_data();
    void queryBindsValuesAsParameters();
    void photoIsReadOnlyWhenAsked();
    void twoViewsSeeEachOthersSavedRows();
    void longWalksReadTheRightRows_data();
    void longWalksReadTheRightRows();
    void ownWritesAreSeenAtOnce();
    void jumpsShowWhatAnotherViewStored_data();
    void jumpsShowWhatAnotherViewStored();
    void searchShowsItsRowsWithTheirValues_data();
    void searchShowsItsRowsWithTheirValues();
    void photoIsReadPieceByPiece();
    void storedValuesAreHandedOutByTheirRule_data();
    void storedValuesAreHandedOutByTheirRule();
};

void TestRecordset::movesFollowTheRows_data()
{
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QStringList>("expected"); // name after each move, "BOF"/"EOF" for ends, "fail" for a refused move
    // The set opens on A; two moves reach C, a third lands past the end and a move back returns to
    // C.
    QTest::newRow("forward to the end and back")
        << QStringList{u"next"_qs, u"next"_qs, u"next"_qs, u"prev"_qs}
        << QStringList{u"B"_qs, u"C"_qs, u"EOF"_qs, u"C"_qs};
    QTest::newRow("past the start and back") << QStringList{u"prev"_qs, u"next"_qs}
                                             << QStringList{u"BOF"_qs, u"A"_qs};
    // From C one move reaches the end and the next is refused; the same holds at the start after
    // moveFirst.
    QTest::newRow("move beyond an end already reached fails")
        << QStringList{u"last"_qs, u"next"_qs, u"next"_qs, u"first"_qs, u"prev"_qs, u"prev"_qs}
        << QStringList{u"C"_qs, u"EOF"_qs, u"fail"_qs, u"A"_qs, u"BOF"_qs, u"fail"_qs};
}

void TestRecordset::movesFollowTheRows()
{
    QFETCH(QStringList, moves);
    QFETCH(QStringList, expected);
    TestBook book;
    for (const QString& n : {u"A"_qs, u"B"_qs, u"C"_qs})
        book.insert(u"teacher"_qs, {{kName, n}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    // openAdodc puts the record set on the first row, which is why A is current before any move.
    QCOMPARE(rs->recordCount(), 3);
    QCOMPARE(currentName(rs), u"A"_qs);

    for (int i = 0; i < moves.size(); ++i) {
        const QString& m = moves[i];
        // Any text other than next, prev or first is taken as last.
        const Status s = m == u"next"_qs   ? rs->moveNext()
                         : m == u"prev"_qs ? rs->movePrevious()
                         : m == u"first"_qs ? rs->moveFirst()
                                            : rs->moveLast();
        // The refused status is tested before bof and eof, so a refused move shows as "fail" even
        // while the set is at an end.
        QString seen = !s ? u"fail"_qs : rs->bof() ? u"BOF"_qs : rs->eof() ? u"EOF"_qs : currentName(rs);
        QCOMPARE(seen, expected[i]);
    }
}

void TestRecordset::emptySetRefusesEveryMove()
{
    TestBook book;
    Adodc adodc;
    // Nothing is stored in class here, so the set is empty.
    book.openAdodc(adodc, u"class"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->bof());
    QVERIFY(rs->eof());
    QVERIFY(!rs->moveFirst().isOk());
    QVERIFY(!rs->moveLast().isOk());
    QVERIFY(!rs->moveNext().isOk());
    QVERIFY(!rs->movePrevious().isOk());
    // With no current row the field value and deleteCurrent are refused as well as the moves.
    QVERIFY(!rs->field(kName).value().isOk());
    QVERIFY(!rs->deleteCurrent().isOk());

    // A data control that was never opened has no rows either, and says so.
    Adodc closed;
    // A data control that was never opened still hands out a record set to call, one with no rows.
    QVERIFY(!closed.recordset()->moveFirst().isOk());
    QVERIFY(!closed.recordset()->field(kName).value().isOk());
}

void TestRecordset::addNewThenUpdateStoresAndStaysCurrent()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();

    // Moving to A first lets the new row's position after the update be checked as 1, right behind
    // it.
    QVERIFY(rs->moveLast().isOk());
    // A pending new row is current: the set is at neither end while it is being added.
    QVERIFY(rs->addNew().isOk());
    QVERIFY(!rs->bof() && !rs->eof());
    // A new row has no values at all.
    for (const ColumnDef& c : rs->table()->columns)
        QVERIFY2(rs->field(c.name).value()->isNull(), qPrintable(c.name));

    QVERIFY(rs->field(kName).setValue(u"张老师"_qs).isOk());
    QVERIFY(rs->field(u"E-Mail"_qs).setValue(u"zhang@example.org"_qs).isOk());
    // After the update the new row stays current at position 1 and is counted.
    QVERIFY(rs->update().isOk());
    QCOMPARE(rs->recordCount(), 2);
    QCOMPARE(rs->position(), 1);
    QCOMPARE(currentName(rs), u"张老师"_qs);
    // book.column reads through another connection, so this shows the row was stored, after A.
    QCOMPARE(book.column(u"teacher"_qs, kName), (QVariantList{u"A"_qs, u"张老师"_qs}));
    QCOMPARE(book.column(u"teacher"_qs, u"E-Mail"_qs).last().toString(), u"zhang@example.org"_qs);
}

void TestRecordset::refusedUpdateKeepsThePendingRow_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("bad");
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<QString>("mentions");
    // Each bad value is one character over the limit and each good value exactly at it: 11 against
    // 10 here, 5 against 4 and 41 against 40 below.
    QTest::newRow("name over 10 characters") << kName << QVariant(u"一二三四五六七八九十十"_qs)
                                             << QVariant(u"一二三四五六七八九十"_qs) << u"limit=10"_qs;
    QTest::newRow("sex over 4") << u"性别"_qs << QVariant(u"男男男男男"_qs) << QVariant(u"男"_qs) << u"limit=4"_qs;
    QTest::newRow("e-mail over 40") << u"E-Mail"_qs << QVariant(QString(41, u'a')) << QVariant(QString(40, u'a'))
                                    << u"limit=40"_qs;
    // One text is not a date at all, the other has the date form but a day that does not exist;
    // the good values use the short unpadded form.
    QTest::newRow("birthday not a date") << kBirthday << QVariant(u"明年春天"_qs) << QVariant(u"1985-3-7"_qs)
                                         << u"BadDate"_qs;
    QTest::newRow("birthday impossible day") << kBirthday << QVariant(u"1985-2-30"_qs) << QVariant(u"1985-2-28"_qs)
                                             << u"BadDate"_qs;
}

void TestRecordset::refusedUpdateKeepsThePendingRow()
{
    QFETCH(QString, column);
    QFETCH(QVariant, bad);
    QFETCH(QVariant, good);
    QFETCH(QString, mentions);
    TestBook book;
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->addNew().isOk());
    // Typed before the bad value so the test can see that a refusal keeps the rest of the pending
    // row.
    QVERIFY(rs->field(u"备注"_qs).setValue(u"typed before the refusal"_qs).isOk());
    // setValue takes the bad value; it is refused only when the row is stored.
    QVERIFY(rs->field(column).setValue(bad).isOk());

    const Status refused = rs->update();
    QVERIFY(!refused.isOk());
    // The refusal names the column in its details and the limit or BadDate in its text.
    QVERIFY2(refused.details().name == column, qPrintable(refused.toString()));
    QVERIFY2(refused.toString().contains(mentions), qPrintable(refused.toString()));
    // The row is still being added after the refusal, and nothing reached the book.
    QCOMPARE(rs->editMode(), Recordset::EditMode::Adding);
    QCOMPARE(rs->field(u"备注"_qs).value()->toString(), u"typed before the refusal"_qs);
    QVERIFY(book.column(u"teacher"_qs, kName).isEmpty());

    // Only the bad column is corrected; the second update then stores the whole pending row,
    // including the 备注 value typed first.
    QVERIFY(rs->field(column).setValue(good).isOk());
    const Status saved = rs->update();
    QVERIFY2(saved.isOk(), qPrintable(saved.toString()));
    QCOMPARE(book.column(u"teacher"_qs, u"备注"_qs), QVariantList{u"typed before the refusal"_qs});
}

void TestRecordset::refusedSaveLeavesTheBookToTheOtherViews_data()
{
    QTest::addColumn<bool>("adding"); // a new row, or a change to a stored one
    QTest::addColumn<bool>("photo");
    QTest::addColumn<bool>("confirmAfterwards"); // or cancel
    QTest::newRow("new row with photo, confirmed later") << true << true << true;
    QTest::newRow("changed row with photo, confirmed later") << false << true << true;
    QTest::newRow("changed row without photo, confirmed later") << false << false << true;
    QTest::newRow("new row with photo, cancelled") << true << true << false;
    QTest::newRow("changed row with photo, cancelled") << false << true << false;
}

// Writes are short: a save the book refuses holds no lock, so another view saves at once instead of waiting for
// the busy timeout and failing; the refused edit stays whole for a later confirm or a cancel.
void TestRecordset::refusedSaveLeavesTheBookToTheOtherViews()
{
    QFETCH(bool, adding);
    QFETCH(bool, photo);
    QFETCH(bool, confirmAfterwards);
    TestBook book;
    // A stored 1500-byte photo lets a cancelled edit be checked against the photo the row had.
    const QByteArray oldPhoto = patternBytes(1500);
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}, {kPhoto, oldPhoto}});
    Adodc first;
    Adodc second;
    book.openAdodc(first, u"teacher"_qs);
    // The second view is on another table, so the two views can get in each other's way only
    // through the book's lock.
    book.openAdodc(second, u"class"_qs);
    Recordset* rs = first.recordset();

    if (adding)
        QVERIFY(rs->addNew().isOk());
    QVERIFY(rs->field(kName).setValue(u"新名字"_qs).isOk());
    // Slicing off 7 bytes gives 4993 bytes that do not start like the stored photo and end in a
    // short piece: four chunks of 1024 and one of 897.
    const QByteArray newPhoto = patternBytes(5000).sliced(7);
    if (photo) {
        QVERIFY(appendInChunks(rs->field(kPhoto), newPhoto).isOk());
        QVERIFY(bookIsUnlocked(book)); // a pending photo holds no lock either
    }
    // The triggers come after the edit is pending, so the refusal comes from the database at the
    // update, not from the record set's own checks.
    refuseTeacherRows(book, true);
    const Status refused = rs->update();
    QVERIFY(!refused.isOk());
    // The trigger's message is carried into the status reason.
    QVERIFY2(refused.details().reason.contains(u"refused by the book"_qs), qPrintable(refused.toString()));

    // Right after the refused update no connection holds the write lock.
    QVERIFY(bookIsUnlocked(book));
    QVERIFY(second.recordset()->addNew().isOk());
    QVERIFY(second.recordset()->field(kName).setValue(u"同学"_qs).isOk());
    // The other view stores its row at once; with a lock still held it would have to wait.
    const Status other = second.recordset()->update();
    QVERIFY2(other.isOk(), qPrintable(other.toString()));
    QCOMPARE(book.column(u"class"_qs, kName), QVariantList{u"同学"_qs});

    // Nothing of the refused edit is lost, and nothing of it was stored.
    QCOMPARE(rs->editMode(), adding ? Recordset::EditMode::Adding : Recordset::EditMode::Editing);
    // The pending name is still shown after the refusal.
    QCOMPARE(currentName(rs), u"新名字"_qs);
    if (photo)
        QCOMPARE(rs->field(kPhoto).value()->toByteArray(), newPhoto);
    // The book holds only the old row: the refused save stored none of the edit.
    QCOMPARE(book.column(u"teacher"_qs, kName), QVariantList{u"A"_qs});

    // The triggers are dropped before the same edit is confirmed again.
    refuseTeacherRows(book, false);
    if (confirmAfterwards) {
        const Status saved = rs->update();
        QVERIFY2(saved.isOk(), qPrintable(saved.toString()));
        // Adding gives A and the new row; changing renames the one row.
        const QVariantList names = adding ? QVariantList{u"A"_qs, u"新名字"_qs} : QVariantList{u"新名字"_qs};
        QCOMPARE(book.column(u"teacher"_qs, kName), names);
        // The last row carries the new photo only when the edit had one; a change of the name
        // alone leaves the stored photo as it was.
        QCOMPARE(book.column(u"teacher"_qs, kPhoto).last().toByteArray(), photo ? newPhoto : oldPhoto);
    } else {
        // cancelUpdate drops the pending row or change, and the record set shows A again.
        rs->cancelUpdate();
        QCOMPARE(book.column(u"teacher"_qs, kName), QVariantList{u"A"_qs});
        QCOMPARE(book.column(u"teacher"_qs, kPhoto), QVariantList{oldPhoto});
        QCOMPARE(currentName(rs), u"A"_qs);
    }
    QCOMPARE(tableCount(book), 3); // nothing of the edit is left beside the book
    QVERIFY(bookIsUnlocked(book));
}

// Three views take photos in chunks at the same time: each edit stores, reads and drops only its own chunks.
void TestRecordset::editsKeepTheirPhotosApart()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}});
    Adodc teachers;
    Adodc classmates;
    Adodc campus;
    book.openAdodc(teachers, u"teacher"_qs);
    book.openAdodc(classmates, u"class"_qs);
    book.openAdodc(campus, u"school"_qs);
    const QByteArray forTeacher = patternBytes(4100);
    // Sizes around the chunk size: 4100 bytes are four chunks and 4 bytes, 2049 are two and 1
    // byte, 700 fit in one piece.
    const QByteArray forClassmate = QByteArray(2049, 'c');
    const QByteArray forCampus = QByteArray(700, 's');

    // The class and school views add new rows; the teacher view changes its stored row A.
    QVERIFY(classmates.recordset()->addNew().isOk());
    QVERIFY(campus.recordset()->addNew().isOk());
    // Chunks of three photos arrive in turn.
    QVERIFY(teachers.recordset()->field(kPhoto).setNull().isOk());
    QVERIFY(classmates.recordset()->field(kPhoto).setNull().isOk());
    QVERIFY(campus.recordset()->field(kPhoto).setNull().isOk());
    auto piece = [](const QByteArray& bytes, qsizetype at) {
        return QByteArrayView(bytes).sliced(at, qMin<qsizetype>(1024, bytes.size() - at));
    };
    // Pieces go out at offsets 0, 1024, 2048, 3072 and 4096; the class photo gets its pieces at 0,
    // 1024 and 2048 (the last one 1 byte) and the school photo its one piece at 0, so chunks of
    // different edits alternate.
    for (qsizetype at = 0; at < forTeacher.size(); at += 1024) {
        QVERIFY(teachers.recordset()->field(kPhoto).appendChunk(piece(forTeacher, at)).isOk());
        if (at < forClassmate.size())
            QVERIFY(classmates.recordset()->field(kPhoto).appendChunk(piece(forClassmate, at)).isOk());
        if (at == 0)
            QVERIFY(campus.recordset()->field(kPhoto).appendChunk(forCampus).isOk());
    }
    QCOMPARE(teachers.recordset()->field(kPhoto).value()->toByteArray(), forTeacher);
    QCOMPARE(classmates.recordset()->field(kPhoto).value()->toByteArray(), forClassmate);

    // One edit that ends takes its chunks, and only them, with it.
    campus.recordset()->cancelUpdate();
    // Stored after the school edit was cancelled, while the class edit is still pending.
    QVERIFY(teachers.recordset()->update().isOk());
    // The class photo is still whole after the two other edits ended.
    QCOMPARE(classmates.recordset()->field(kPhoto).value()->toByteArray(), forClassmate);
    QVERIFY(classmates.recordset()->update().isOk());
    QCOMPARE(tableCount(book), 3);

    QCOMPARE(book.column(u"teacher"_qs, kPhoto), QVariantList{forTeacher});
    QCOMPARE(book.column(u"class"_qs, kPhoto), QVariantList{forClassmate});
    // The school view's added row was cancelled, so the table has no row.
    QCOMPARE(book.column(u"school"_qs, kPhoto), QVariantList{});
}

// An earlier version staged a photo in a table of its own inside the book until the edit was stored; a program
// that ended in the middle of such an edit left its chunks there. The next start drops them and their table, and
// leaves the book's rows alone.
void TestRecordset::chunksStagedByAnEarlierVersionAreSweptAtStart()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}, {kPhoto, patternBytes(100)}});
    {
        Database db = book.open();
        // Builds a fourth table, mb_staged_chunk, and fills it with 40 chunks of 1024 bytes under
        // one owner.
        QVERIFY(db.exec(u"CREATE TABLE mb_staged_chunk (owner INTEGER NOT NULL, seq INTEGER NOT NULL, staged INTEGER "
                        "NOT NULL, data BLOB NOT NULL, PRIMARY KEY (owner, seq))"_qs)
                    .isOk());
        Result<Statement> insert = db.prepare(u"INSERT INTO mb_staged_chunk VALUES (?, ?, 1700000000, ?)"_qs);
        QVERIFY(insert);
        for (int seq = 0; seq < 40; ++seq) {
            (void)insert->reset();
            QVERIFY(insert->bindAll({qint64(12345), seq, patternBytes(1024)}).isOk());
            QVERIFY(insert->run().isOk());
        }
    }
    QCOMPARE(tableCount(book), 4);

    {
        // Opening a session on the same paths is what the test relies on to remove the table; the
        // block closes it before the tables are counted.
        BookSession session(book.paths(), defaultDatabasePassword());
        QVERIFY(session.open().isOk());
    }
    // Back to the book's three tables, with the teacher row and its photo unchanged and the file
    // intact.
    QCOMPARE(tableCount(book), 3);
    QCOMPARE(book.column(u"teacher"_qs, kName), QVariantList{u"A"_qs});
    QCOMPARE(book.column(u"teacher"_qs, kPhoto), QVariantList{patternBytes(100)});
    Database db = book.open();
    Result<Statement> check = db.prepare(u"PRAGMA integrity_check"_qs);
    QVERIFY(check && check->step().value());
    QCOMPARE(check->column(0).toString(), u"ok"_qs);
}

void TestRecordset::datesAreStoredInIsoForm()
{
    TestBook book;
    Adodc adodc;
    book.openAdodc(adodc, u"class"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->addNew().isOk());
    // The short form is accepted on input.
    QVERIFY(rs->field(kBirthday).setValue(u"1985-3-7"_qs).isOk());
    QVERIFY(rs->update().isOk());
    // It is stored zero-padded in ISO form and handed out as a QDate.
    QCOMPARE(book.column(u"class"_qs, kBirthday), QVariantList{u"1985-03-07"_qs});
    QCOMPARE(rs->field(kBirthday).value()->toDate(), QDate(1985, 3, 7));

    // An emptied date is stored as no date.
    QVERIFY(rs->field(kBirthday).setValue(QString()).isOk());
    QVERIFY(rs->update().isOk());
    // The emptied date reaches the book as null, not as an empty text.
    QVERIFY(book.column(u"class"_qs, kBirthday).first().isNull());
}

void TestRecordset::chunksAreStoredExactly_data()
{
    QTest::addColumn<int>("length");
    // Lengths around the chunk size: 1 and 1023 are one short piece, 1024 is exactly one chunk,
    // 1025 adds 1 byte, 3072 is exactly three, and 200000 is 195 chunks and 320 bytes.
    for (int n : {1, 1023, 1024, 1025, 2500, 3072, 200000})
        QTest::addRow("%d bytes", n) << n;
}

void TestRecordset::chunksAreStoredExactly()
{
    QFETCH(int, length);
    TestBook book;
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->addNew().isOk());
    const QByteArray bytes = patternBytes(length);
    QVERIFY(appendInChunks(rs->field(kPhoto), bytes).isOk());
    QVERIFY(rs->update().isOk());

    const QVariantList stored = book.column(u"teacher"_qs, kPhoto);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].toByteArray(), bytes);
    // blobSize gives the stored length, and value() then the same bytes through the record set.
    QCOMPARE(rs->blobSize(rs->columnIndex(kPhoto)), qint64(length));
    QCOMPARE(rs->field(kPhoto).value()->toByteArray(), bytes);
}

void TestRecordset::chunksWaitForUpdateAndVanishOnCancel()
{
    TestBook book;
    const QByteArray old = patternBytes(3000);
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}, {kPhoto, old}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();

    // Two full chunks go to the stored row A with no addNew; the setNull starts the edit.
    QVERIFY(appendInChunks(rs->field(kPhoto), patternBytes(5000).left(2048)).isOk());
    // Another connection still sees the old photo while the new one waits.
    QCOMPARE(book.column(u"teacher"_qs, kPhoto).first().toByteArray(), old);
    // cancelUpdate drops the pending chunks, and the field shows the stored photo again.
    rs->cancelUpdate();
    QCOMPARE(book.column(u"teacher"_qs, kPhoto).first().toByteArray(), old);
    QCOMPARE(rs->field(kPhoto).value()->toByteArray(), old);

    // After a stored photo nothing of the waiting area is left in the file.
    QVERIFY(appendInChunks(rs->field(kPhoto), patternBytes(4000)).isOk());
    // After the update only the book's three tables remain in the file.
    QVERIFY(rs->update().isOk());
    Database db = book.open();
    Result<Statement> tables = db.prepare(u"SELECT count(*) FROM sqlite_master WHERE type='table'"_qs);
    QVERIFY(tables->step().value());
    QCOMPARE(tables->columnInt64(0), 3);
}

void TestRecordset::secondPhotoReplacesTheFirst()
{
    TestBook book;
    book.insert(u"school"_qs, {{u"文字简介"_qs, u"操场"_qs}, {kPhoto, patternBytes(5000)}});
    Adodc adodc;
    book.openAdodc(adodc, u"school"_qs);
    Recordset* rs = adodc.recordset();
    const QByteArray shorter = QByteArray(10, 'z');
    // The 10-byte photo replaces 5000 bytes; writing it only over the front would leave 4990 old
    // bytes behind and fail the compare.
    QVERIFY(appendInChunks(rs->field(kPhoto), shorter).isOk());
    QVERIFY(rs->update().isOk());
    QCOMPARE(book.column(u"school"_qs, kPhoto).first().toByteArray(), shorter);

    // Appending without nulling first would mix two photos: refused.
    QVERIFY(!rs->field(kPhoto).appendChunk("more").isOk());
}

void TestRecordset::deleteLeavesTheRightCurrentRow_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("deleteAt");
    QTest::addColumn<QString>("currentAfter"); // after Delete, MovePrevious, and MoveNext when at BOF
    QTest::addColumn<QStringList>("left");
    QTest::newRow("middle") << QStringList{u"A"_qs, u"B"_qs, u"C"_qs} << 1 << u"A"_qs
                            << QStringList{u"A"_qs, u"C"_qs};
    QTest::newRow("first") << QStringList{u"A"_qs, u"B"_qs, u"C"_qs} << 0 << u"B"_qs
                           << QStringList{u"B"_qs, u"C"_qs};
    QTest::newRow("last") << QStringList{u"A"_qs, u"B"_qs, u"C"_qs} << 2 << u"B"_qs
                          << QStringList{u"A"_qs, u"B"_qs};
    QTest::newRow("only") << QStringList{u"A"_qs} << 0 << u"<none>"_qs << QStringList{};
}

void TestRecordset::deleteLeavesTheRightCurrentRow()
{
    QFETCH(QStringList, rows);
    QFETCH(int, deleteAt);
    QFETCH(QString, currentAfter);
    QFETCH(QStringList, left);
    TestBook book;
    for (const QString& n : rows)
        book.insert(u"teacher"_qs, {{kName, n}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    // Counting moves from the first row reaches the row to delete.
    for (int i = 0; i < deleteAt; ++i)
        QVERIFY(rs->moveNext().isOk());

    QVERIFY(rs->deleteCurrent().isOk());
    QVERIFY(!rs->field(kName).value().isOk()); // the deleted row cannot be read
    (void)rs->movePrevious();
    if (rs->bof())
        (void)rs->moveNext();
    QCOMPARE(currentName(rs), currentAfter);

    QStringList stored;
    for (const QVariant& v : book.column(u"teacher"_qs, kName))
        stored << v.toString();
    QCOMPARE(stored, left);
    // The count drops by the deleted row.
    QCOMPARE(rs->recordCount(), int(left.size()));
}

void TestRecordset::refreshDropsThePendingEdit()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->addNew().isOk());
    QVERIFY(rs->field(kName).setValue(u"never"_qs).isOk());
    // The pending new row has a name and photo chunks before the refresh.
    QVERIFY(appendInChunks(rs->field(kPhoto), patternBytes(2000)).isOk());
    // refresh drops the pending row without storing it and goes back to the first row.
    QVERIFY(adodc.refresh().isOk());
    QCOMPARE(rs->editMode(), Recordset::EditMode::None);
    QCOMPARE(currentName(rs), u"A"_qs);
    QCOMPARE(book.column(u"teacher"_qs, kName), QVariantList{u"A"_qs});

    // A setValue on the current row starts a change without addNew; refresh drops that too.
    QVERIFY(rs->field(kName).setValue(u"changed"_qs).isOk());
    QVERIFY(adodc.refresh().isOk());
    QCOMPARE(currentName(rs), u"A"_qs);
    QCOMPARE(book.column(u"teacher"_qs, kName), QVariantList{u"A"_qs});
}

void TestRecordset::moveSavesThePendingEditFirst()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}});
    book.insert(u"teacher"_qs, {{kName, u"B"_qs}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QVERIFY(rs->field(kName).setValue(u"A2"_qs).isOk());
    // The move stores the pending change to A first, as the book shows next.
    QVERIFY(rs->moveNext().isOk());
    QCOMPARE(book.column(u"teacher"_qs, kName), (QVariantList{u"A2"_qs, u"B"_qs}));

    // A refused save stops the move.
    QVERIFY(rs->field(kName).setValue(QString(11, u'x')).isOk());
    // An 11-character name is over the limit of 10, so the save is refused and the move with it:
    // the set stays at position 1 with the change pending.
    QVERIFY(!rs->movePrevious().isOk());
    QCOMPARE(rs->position(), 1);
    QCOMPARE(rs->editMode(), Recordset::EditMode::Editing);
}

void TestRecordset::queryBindsValuesAsParameters_data()
{
    QTest::addColumn<QList<Query::Condition>>("conditions");
    QTest::addColumn<QStringList>("found");
    using C = Query::Condition;
    // Only 王芳 matches; the birthday rows match the padded stored date whether the condition is
    // written short or padded.
    QTest::newRow("name") << QList<C>{{kName, u"王芳"_qs}} << QStringList{u"王芳"_qs};
    // Latin letters are compared without case.
    QTest::newRow("latin case ignored") << QList<C>{{kName, u"LI lei"_qs}} << QStringList{u"Li Lei"_qs};
    QTest::newRow("birthday short form") << QList<C>{{kName, u"王芳"_qs}, {kBirthday, u"1985-3-7"_qs}}
                                         << QStringList{u"王芳"_qs};
    QTest::newRow("birthday padded form") << QList<C>{{kName, u"王芳"_qs}, {kBirthday, u"1985-03-07"_qs}}
                                          << QStringList{u"王芳"_qs};
    // A condition that is not a date matches no row.
    QTest::newRow("birthday not a date") << QList<C>{{kName, u"王芳"_qs}, {kBirthday, u"1985"_qs}} << QStringList{};
    // These names contain quotes and SQL text; bound as values they are compared as names, match
    // nothing and leave the table as it was.
    QTest::newRow("quote or true") << QList<C>{{kName, u"' or '1'='1"_qs}} << QStringList{};
    QTest::newRow("drop table") << QList<C>{{kName, u"张'; drop table teacher; --"_qs}} << QStringList{};
    // An empty name matches neither stored row.
    QTest::newRow("empty text") << QList<C>{{kName, QString()}} << QStringList{};
}

void TestRecordset::queryBindsValuesAsParameters()
{
    QFETCH(QList<Query::Condition>, conditions);
    QFETCH(QStringList, found);
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"王芳"_qs}, {kBirthday, u"1985-03-07"_qs}});
    book.insert(u"teacher"_qs, {{kName, u"Li Lei"_qs}});
    Adodc adodc;
    // A Query source needs the session and a refresh to open, where openAdodc does both for a
    // whole table.
    adodc.setSession(&book.session());
    adodc.setRecordSource(Query(u"teacher"_qs, conditions));
    QVERIFY(adodc.refresh().isOk());
    QStringList names;
    // The loop starts with a NoRecords status when the set is empty, so the body never runs;
    // otherwise it walks until the end or a refused move.
    for (Status s = adodc.recordset()->eof() ? Status::error(Status::Code::NoRecords) : Status::ok(); s && !adodc.recordset()->eof();
         s = adodc.recordset()->moveNext())
        names << currentName(adodc.recordset());
    QCOMPARE(names, found);
    QCOMPARE(book.column(u"teacher"_qs, kName).size(), 2); // nothing harmed
}

void TestRecordset::photoIsReadOnlyWhenAsked()
{
    TestBook book;
    // The 70000-byte photo is larger than any chunk or page the tests use elsewhere.
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}, {kPhoto, patternBytes(70000)}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    // The size is known from the row without the bytes.
    QCOMPARE(rs->blobSize(rs->columnIndex(kPhoto)), qint64(70000));
    QCOMPARE(rs->field(kPhoto).value()->toByteArray(), patternBytes(70000));
    // Leaving the only row for the end emits currentChanged exactly once.
    QSignalSpy changed(rs, &Recordset::currentChanged);
    QVERIFY(rs->moveNext().isOk());
    QVERIFY(rs->eof());
    QCOMPARE(changed.count(), 1);
}

void TestRecordset::twoViewsSeeEachOthersSavedRows()
{
    TestBook book;
    Adodc teacherView;
    Adodc classView;
    book.openAdodc(teacherView, u"teacher"_qs);
    book.openAdodc(classView, u"class"_qs);
    // Each view adds and stores a row in its own table, one after the other, and neither is held
    // up by the other.
    QVERIFY(teacherView.recordset()->addNew().isOk());
    QVERIFY(teacherView.recordset()->field(kName).setValue(u"T"_qs).isOk());
    QVERIFY(teacherView.recordset()->update().isOk());
    QVERIFY(classView.recordset()->addNew().isOk());
    QVERIFY(classView.recordset()->field(kName).setValue(u"S"_qs).isOk());
    QVERIFY(classView.recordset()->update().isOk());
    QCOMPARE(book.column(u"teacher"_qs, kName), QVariantList{u"T"_qs});
    QCOMPARE(book.column(u"class"_qs, kName), QVariantList{u"S"_qs});
}

void TestRecordset::longWalksReadTheRightRows_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<int>("memoLength");
    QTest::newRow("whole table") << false << 0;
    // Every third row gets 男, so the filter finds 50 of the 150 rows.
    QTest::newRow("every third row") << true << 0;
    // Rows this long end a batch early, before its number of rows.
    QTest::newRow("whole table of long texts") << false << 100000;
}

// Rows are read ahead in batches: every move, forwards and backwards across batch edges, must land on its row.
void TestRecordset::longWalksReadTheRightRows()
{
    QFETCH(bool, filtered);
    QFETCH(int, memoLength);
    TestBook book;
    QStringList expected;
    for (int i = 0; i < 150; ++i) {
        const bool third = i % 3 == 0;
        // The birthday day is i % 28 + 1 padded to two digits, so every row has a real date; the
        // 备注 text repeats one letter chosen by i % 26.
        book.insert(u"teacher"_qs, {{kName, u"T%1"_qs.arg(i)}, {u"性别"_qs, third ? u"男"_qs : u"女"_qs},
                                    {u"生日"_qs, u"1970-01-%1"_qs.arg(i % 28 + 1, 2, 10, QLatin1Char('0'))},
                                    {u"备注"_qs, QString(memoLength, QChar(u'a' + i % 26))}});
        if (!filtered || third)
            expected << u"T%1"_qs.arg(i);
    }
    Adodc adodc;
    adodc.setSession(&book.session());
    adodc.setRecordSource(filtered ? Query(u"teacher"_qs, {{u"性别"_qs, u"男"_qs}}) : Query(u"teacher"_qs));
    QVERIFY(adodc.refresh().isOk());
    Recordset* rs = adodc.recordset();
    // The count is known before any row beyond the first is read.
    QCOMPARE(rs->recordCount(), expected.size());

    QStringList forwards, backwards;
    QVERIFY(rs->moveFirst().isOk());
    while (!rs->eof()) {
        forwards << currentName(rs);
        QVERIFY(rs->field(u"生日"_qs).value()->toDate().isValid());
        // The number is taken back from the name T<n> to rebuild the expected 备注, so a 备注 from a
        // neighbouring row would fail.
        const int n = currentName(rs).mid(1).toInt();
        QCOMPARE(rs->field(u"备注"_qs).value()->toString(), QString(memoLength, QChar(u'a' + n % 26)));
        QVERIFY(rs->moveNext().isOk());
    }
    QVERIFY(rs->moveLast().isOk());
    while (!rs->bof()) {
        // Walking back and prepending gives the list in forward order for comparison.
        backwards.prepend(currentName(rs));
        QVERIFY(rs->movePrevious().isOk());
    }
    QCOMPARE(forwards, expected);
    QCOMPARE(backwards, expected);

    // Zig-zag around a batch edge.
    QVERIFY(rs->moveFirst().isOk());
    // Forty moves from the first row land on index 40 of the expected list, whichever of the two
    // sets is open.
    for (int i = 0; i < 40; ++i)
        QVERIFY(rs->moveNext().isOk());
    QCOMPARE(currentName(rs), expected[40]);
    QVERIFY(rs->movePrevious().isOk());
    QCOMPARE(currentName(rs), expected[39]);
    QVERIFY(rs->moveNext().isOk());
    QVERIFY(rs->moveNext().isOk());
    QCOMPARE(currentName(rs), expected[41]);
}

// A row this record set changed or deleted is never shown as it was before.
void TestRecordset::ownWritesAreSeenAtOnce()
{
    // Ten rows are enough for reading ahead past the third.
    TestBook book;
    for (int i = 0; i < 10; ++i)
        book.insert(u"teacher"_qs, {{kName, u"T%1"_qs.arg(i)}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QCOMPARE(currentName(rs), u"T0"_qs);

    // Modify the third row after the first rows were read.
    QVERIFY(rs->moveNext().isOk());
    QVERIFY(rs->moveNext().isOk());
    QCOMPARE(currentName(rs), u"T2"_qs);
    QVERIFY(rs->field(kName).setValue(u"changed"_qs).isOk());
    // The change is stored while the rows around it are already in memory.
    QVERIFY(rs->update().isOk());
    QCOMPARE(currentName(rs), u"changed"_qs);
    QVERIFY(rs->moveNext().isOk());
    // Moving away and back must show the stored change, not the name read ahead earlier.
    QVERIFY(rs->movePrevious().isOk());
    QCOMPARE(currentName(rs), u"changed"_qs);

    // Delete it: the next row slides into its place.
    QVERIFY(rs->deleteCurrent().isOk());
    QVERIFY(rs->moveNext().isOk());
    // T3 slid into the deleted row's place.
    QCOMPARE(currentName(rs), u"T3"_qs);
    QVERIFY(rs->movePrevious().isOk());
    // Going back skips the deleted place and reaches T1.
    QCOMPARE(currentName(rs), u"T1"_qs);

    // A row added at the end is there on the way back to it.
    QVERIFY(rs->addNew().isOk());
    QVERIFY(rs->field(kName).setValue(u"new"_qs).isOk());
    QVERIFY(rs->update().isOk());
    QVERIFY(rs->moveFirst().isOk());
    QVERIFY(rs->moveLast().isOk());
    QCOMPARE(currentName(rs), u"new"_qs);
    // Ten again: one row deleted and one added.
    QCOMPARE(rs->recordCount(), 10);
}

void TestRecordset::jumpsShowWhatAnotherViewStored_data()
{
    QTest::addColumn<QString>("jump"); // first, last, or to the row's id
    QTest::addColumn<int>("target");   // the row the jump lands on, changed by another view before it
    QTest::addColumn<bool>("deleted"); // deleted, or renamed
    for (const bool deleted : {false, true}) {
        const char* what = deleted ? "deleted" : "renamed";
        // The targets are E (last), A (first, already read before the change) and D (reached by
        // its id); the record set stands on B when the other view changes the target.
        QTest::addRow("MoveLast onto a row %s", what) << u"last"_qs << 4 << deleted;
        QTest::addRow("MoveFirst onto a row %s", what) << u"first"_qs << 0 << deleted;
        QTest::addRow("to a chosen row %s", what) << u"id"_qs << 3 << deleted;
    }
}

// Rows already read stay in memory for the steps that follow; a jump reads the row it lands on from the book, so a
// row another view renamed shows its new name, and a row another view deleted is said to be gone instead of shown.
void TestRecordset::jumpsShowWhatAnotherViewStored()
{
    QFETCH(QString, jump);
    QFETCH(int, target);
    QFETCH(bool, deleted);
    TestBook book;
    QList<qint64> ids;
    for (const QString& n : {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs})
        ids << book.insert(u"teacher"_qs, {{kName, n}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QCOMPARE(currentName(rs), u"A"_qs);
    QVERIFY(rs->moveNext().isOk());
    QCOMPARE(currentName(rs), u"B"_qs);

    {
        // The change goes through a separate connection that is closed at the end of the block, so
        // it is stored before the jump.
        Database other = book.open();
        Result<Statement> change = other.prepare(deleted ? u"DELETE FROM teacher WHERE rowid = ?"_qs
                                                         : u"UPDATE teacher SET 姓名 = '改过' WHERE rowid = ?"_qs);
        QVERIFY(change && change->bind(1, ids[target]).isOk() && change->run().isOk());
    }
    const Status moved = jump == u"last"_qs    ? rs->moveLast()
                         : jump == u"first"_qs ? rs->moveFirst()
                                               : rs->moveToId(ids[target]);
    QVERIFY(moved.isOk());
    // A jump lands on the target's id even when that row was deleted.
    QCOMPARE(rs->currentRowId(), ids[target]);
    const Result<QVariant> name = rs->field(kName).value();
    if (deleted) {
        QVERIFY(!name.isOk());
        // The deleted row is reported with the RowGone code instead of a value.
        QCOMPARE(name.code(), Status::Code::RowGone);
    } else {
        QVERIFY(name.isOk());
        QCOMPARE(name->toString(), u"改过"_qs);
    }
}

void TestRecordset::searchShowsItsRowsWithTheirValues_data()
{
    QTest::addColumn<QList<Query::Condition>>("conditions");
    QTest::addColumn<QStringList>("found"); // 姓名/生日/photo size of each row found, in row order
    using C = Query::Condition;
    // Only the first 王芳 has a photo, of 700 bytes; rows without one show size 0.
    QTest::newRow("one row") << QList<C>{{kName, u"李雷"_qs}} << QStringList{u"李雷/1986-05-01/0"_qs};
    QTest::newRow("one of two namesakes") << QList<C>{{kName, u"王芳"_qs}, {kBirthday, u"1990-1-2"_qs}}
                                          << QStringList{u"王芳/1990-01-02/0"_qs};
    QTest::newRow("namesakes") << QList<C>{{kName, u"王芳"_qs}}
                               << QStringList{u"王芳/1985-03-07/700"_qs, u"王芳/1990-01-02/0"_qs};
    QTest::newRow("by a column without an index")
        << QList<C>{{u"性别"_qs, u"女"_qs}} << QStringList{u"王芳/1985-03-07/700"_qs, u"王芳/1990-01-02/0"_qs};
}

// A search reads its first row together with the row ids: the row shown first is the first found, with every value
// of its own, and the rows after it are read as they are reached, forwards and back.
void TestRecordset::searchShowsItsRowsWithTheirValues()
{
    QFETCH(QList<Query::Condition>, conditions);
    QFETCH(QStringList, found);
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"王芳"_qs}, {kBirthday, u"1985-03-07"_qs}, {u"性别"_qs, u"女"_qs},
                                {kPhoto, patternBytes(700)}});
    book.insert(u"teacher"_qs, {{kName, u"李雷"_qs}, {kBirthday, u"1986-05-01"_qs}, {u"性别"_qs, u"男"_qs}});
    book.insert(u"teacher"_qs, {{kName, u"王芳"_qs}, {kBirthday, u"1990-01-02"_qs}, {u"性别"_qs, u"女"_qs}});
    Adodc adodc;
    adodc.setSession(&book.session());
    adodc.setRecordSource(Query(u"teacher"_qs, conditions));
    QVERIFY(adodc.refresh().isOk());
    Recordset* rs = adodc.recordset();
    QCOMPARE(rs->recordCount(), found.size());
    // Shows a row as name, ISO date and photo size, so every value of the row is checked together.
    auto shown = [rs] {
        return u"%1/%2/%3"_qs.arg(currentName(rs), rs->field(kBirthday).value()->toDate().toString(Qt::ISODate))
            .arg(rs->blobSize(rs->columnIndex(kPhoto)));
    };
    QStringList forwards;
    // After refresh the set is already on the first row found, so the walk starts without
    // moveFirst.
    while (!rs->eof()) {
        forwards << shown();
        QVERIFY(rs->moveNext().isOk());
    }
    QCOMPARE(forwards, found);
    QStringList backwards;
    QVERIFY(rs->moveLast().isOk());
    while (!rs->bof()) {
        backwards.prepend(shown());
        QVERIFY(rs->movePrevious().isOk());
    }
    QCOMPARE(backwards, found);
}

// A decoder reads the photo through a device, in pieces and with seeks, never the whole column at once.
void TestRecordset::photoIsReadPieceByPiece()
{
    TestBook book;
    const QByteArray stored = patternBytes(70000);
    book.insert(u"teacher"_qs, {{kName, u"A"_qs}, {kPhoto, stored}});
    book.insert(u"teacher"_qs, {{kName, u"B"_qs}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    const int photo = rs->columnIndex(kPhoto);

    // openBlob gives a device for the stored photo; an empty pointer inside an ok result means
    // there is no photo.
    Result<std::unique_ptr<QIODevice>> device = rs->openBlob(photo);
    QVERIFY(device && device.value());
    QIODevice* d = device.value().get();
    QCOMPARE(d->size(), qint64(70000));
    QCOMPARE(d->read(1000), stored.first(1000));
    QVERIFY(d->seek(65000));
    QCOMPARE(d->read(10000), stored.sliced(65000)); // a read past the end gives what is there
    QVERIFY(d->atEnd());
    QVERIFY(d->seek(0));
    QCOMPARE(d->readAll(), stored);
    // The device is released before the field is changed.
    device.value().reset();

    // Pending chunks are read as they will be stored; a pending null reads as no photo.
    QVERIFY(rs->setNull(photo).isOk());
    Result<std::unique_ptr<QIODevice>> none = rs->openBlob(photo);
    QVERIFY(none && !none.value());
    // After the null, chunks are appended through the field as the photo transfer does.
    QVERIFY(appendInChunks(rs->field(kPhoto), patternBytes(3000)).isOk());
    Result<std::unique_ptr<QIODevice>> staged = rs->openBlob(photo);
    QVERIFY(staged && staged.value());
    QCOMPARE(staged.value()->readAll(), patternBytes(3000));
    staged.value().reset();
    // cancelUpdate drops the pending 3000 bytes.
    rs->cancelUpdate();

    // Row B was stored with no photo, so its device is empty too.
    QVERIFY(rs->moveNext().isOk());
    Result<std::unique_ptr<QIODevice>> empty = rs->openBlob(photo);
    QVERIFY(empty && !empty.value());
}

void TestRecordset::storedValuesAreHandedOutByTheirRule_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored"); // as bound, written past the record set
    QTest::addColumn<QVariant>("read");   // what value() hands out, of the same type
    const QString memo = u"备注"_qs;
    // Texts that name a real day come back as a QDate, whatever the separators or a time part.
    QTest::newRow("ISO date") << kBirthday << QVariant(u"1985-03-07"_qs) << QVariant(QDate(1985, 3, 7));
    QTest::newRow("date typed by hand") << kBirthday << QVariant(u"1985-3-7"_qs) << QVariant(QDate(1985, 3, 7));
    QTest::newRow("other punctuation") << kBirthday << QVariant(u"1985/03/07"_qs) << QVariant(QDate(1985, 3, 7));
    QTest::newRow("date with a time") << kBirthday << QVariant(u"1985-03-07T10:00"_qs) << QVariant(QDate(1985, 3, 7));
    // A text in date form with a day that does not exist, a year zero or letters is handed out
    // unchanged as text.
    QTest::newRow("no such day") << kBirthday << QVariant(u"1985-02-30"_qs) << QVariant(u"1985-02-30"_qs);
    QTest::newRow("year zero") << kBirthday << QVariant(u"0000-01-01"_qs) << QVariant(u"0000-01-01"_qs);
    QTest::newRow("letters in ISO form") << kBirthday << QVariant(u"19x5-03-07"_qs) << QVariant(u"19x5-03-07"_qs);
    QTest::newRow("no date") << kBirthday << QVariant(u"明年春天"_qs) << QVariant(u"明年春天"_qs);
    QTest::newRow("empty date") << kBirthday << QVariant(u""_qs) << QVariant(u""_qs);
    // Numbers, empty text and null in a date column come back as stored, with their own type.
    QTest::newRow("number in a date") << kBirthday << QVariant(qint64(19850307)) << QVariant(qint64(19850307));
    QTest::newRow("fraction in a date") << kBirthday << QVariant(1985.5) << QVariant(1985.5);
    QTest::newRow("null date") << kBirthday << QVariant() << QVariant();
    // The 备注 column hands out date-like text as text: the rule belongs to the column, not to the
    // value.
    QTest::newRow("text like a date") << memo << QVariant(u"1985-03-07"_qs) << QVariant(u"1985-03-07"_qs);
    QTest::newRow("text beyond the BMP") << memo << QVariant(u"𠀋 好"_qs) << QVariant(u"𠀋 好"_qs);
    // Bytes stored in a text column come back as bytes.
    QTest::newRow("bytes in a text column") << memo << QVariant(QByteArray("\x01\xff", 2)) << QVariant(QByteArray("\x01\xff", 2));
}

// Whichever way a row is read (a walk reads rows ahead, a jump its one row, a search the row with the ids), its
// values come out as the column rules hand them out, whatever another program stored.
void TestRecordset::storedValuesAreHandedOutByTheirRule()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, read);
    TestBook book;
    book.insert(u"teacher"_qs, {{kName, u"前"_qs}});
    // The target is stored between two other rows, so a walk reaches it with one move from the
    // first row.
    const qint64 target = book.insert(u"teacher"_qs, {{kName, u"目标"_qs}, {column, stored}});
    book.insert(u"teacher"_qs, {{kName, u"后"_qs}});
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    // The type is compared as well as the value, so a date handed out as text would fail even with
    // the same digits.
    const auto check = [&](const char* route) {
        const Result<QVariant> v = rs->field(column).value();
        QVERIFY2(v.isOk(), route);
        QVERIFY2(v->metaType() == read.metaType(), route);
        QVERIFY2(*v == read, qPrintable(QStringLiteral("%1: %2").arg(QLatin1StringView(route), v->toString())));
    };
    QVERIFY(rs->moveNext().isOk());
    QCOMPARE(rs->currentRowId(), target);
    check("walk");
    // Going to the last row first makes the move to the target a real jump away from the row
    // already read.
    QVERIFY(rs->moveLast().isOk());
    QVERIFY(rs->moveToId(target).isOk());
    check("jump");
    // A search on the target's name finds only that row, which then becomes current.
    adodc.setRecordSource(Query(u"teacher"_qs, {{kName, u"目标"_qs}}));
    QVERIFY(adodc.refresh().isOk());
    QCOMPARE(rs->currentRowId(), target);
    check("search");
}

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
