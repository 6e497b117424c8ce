/*
 * Tests RecordCursor, a list of row ids with a current place that can also sit before the first id
 * (bof, index -1) or past the last one (eof, currentId -1). Each test fills it with reset, moves
 * it, removes the current id or appends one, then reads index, currentId, bof/eof, hasRow and ids.
 * The rules they fix: an empty list is at both ends and refuses every move, a move beyond an end
 * already reached is refused, and removing an id leaves the cursor on an empty deleted-row place,
 * not on a neighbour.
 */
#include "core/storage/RecordCursor.h"

#include <QTest>

using namespace mb;

class TestRecordCursor : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheFirstRow();
    void emptySetRefusesEveryMove();
    void movesStopAtBothEnds();
    void deleteLeavesThePlaceOfTheDeletedRow();
    void deletingTheLastRowLeavesTheCursorAtTheEnd();
    void addedRowBecomesCurrent();
};

void TestRecordCursor::opensOnTheFirstRow()
{
    RecordCursor cursor;
    cursor.reset({3, 8, 21});
    QCOMPARE(cursor.count(), 3);
    QCOMPARE(cursor.index(), 0);
    QCOMPARE(cursor.currentId(), 3);
    QVERIFY(cursor.hasRow());
    QVERIFY(!cursor.bof());
    QVERIFY(!cursor.eof());
}

void TestRecordCursor::emptySetRefusesEveryMove()
{
    RecordCursor cursor;
    cursor.reset({});
    QVERIFY(cursor.bof());
    QVERIFY(cursor.eof());
    QVERIFY(!cursor.hasRow());
    // With no row under the cursor, currentId gives -1 instead of an id.
    QCOMPARE(cursor.currentId(), -1);
    QVERIFY(!cursor.moveFirst().isOk());
    QVERIFY(!cursor.moveLast().isOk());
    QVERIFY(!cursor.moveNext().isOk());
    QVERIFY(!cursor.movePrevious().isOk());
}

void TestRecordCursor::movesStopAtBothEnds()
{
    RecordCursor cursor;
    cursor.reset({3, 8, 21});
    QVERIFY(cursor.moveLast().isOk());
    QCOMPARE(cursor.currentId(), 21);
    // A move from the last id onto the end is allowed once; the next one from there is refused.
    QVERIFY(cursor.moveNext().isOk());
    QVERIFY(cursor.eof());
    QVERIFY(!cursor.hasRow());
    QCOMPARE(cursor.currentId(), -1);
    QVERIFY(!cursor.moveNext().isOk());
    QVERIFY(cursor.movePrevious().isOk());
    QCOMPARE(cursor.currentId(), 21);

    QVERIFY(cursor.moveFirst().isOk());
    QVERIFY(cursor.movePrevious().isOk());
    QVERIFY(cursor.bof());
    // Before the first id the index is -1, one below the first valid index.
    QCOMPARE(cursor.index(), -1);
    QVERIFY(!cursor.movePrevious().isOk());
    QVERIFY(cursor.moveNext().isOk());
    QCOMPARE(cursor.currentId(), 3);
}

void TestRecordCursor::deleteLeavesThePlaceOfTheDeletedRow()
{
    RecordCursor cursor;
    cursor.reset({3, 8, 21});
    QVERIFY(cursor.moveNext().isOk());
    // The cursor is on id 8 at index 1; removing it leaves ids {3, 21} and the place at index 1
    // empty.
    cursor.removeCurrent();
    QVERIFY(cursor.onDeletedRow());
    QVERIFY(!cursor.hasRow());
    QCOMPARE(cursor.currentId(), -1);
    QCOMPARE(cursor.ids(), (QVector<qint64>{3, 21}));

    // The next row has slid into the deleted row's place; the previous one is still before it.
    RecordCursor back = cursor;
    QVERIFY(cursor.moveNext().isOk());
    QCOMPARE(cursor.currentId(), 21);
    QVERIFY(!cursor.onDeletedRow());
    // The copy still stands on the deleted place, so a move back goes to id 3, the id that was
    // before the removed one.
    QVERIFY(back.movePrevious().isOk());
    QCOMPARE(back.currentId(), 3);
}

void TestRecordCursor::deletingTheLastRowLeavesTheCursorAtTheEnd()
{
    RecordCursor cursor;
    cursor.reset({3, 8});
    QVERIFY(cursor.moveLast().isOk());
    // Id 8 was last, so nothing slides into its place and the cursor ends up past the end.
    cursor.removeCurrent();
    QVERIFY(cursor.eof());
    QVERIFY(!cursor.moveNext().isOk());
    QVERIFY(cursor.movePrevious().isOk());
    QCOMPARE(cursor.currentId(), 3);

    // Removing 3, the only id left, empties the list, so the cursor is at both ends and even
    // moveFirst is refused.
    cursor.removeCurrent();
    QVERIFY(cursor.bof());
    QVERIFY(cursor.eof());
    QVERIFY(!cursor.moveFirst().isOk());
}

void TestRecordCursor::addedRowBecomesCurrent()
{
    RecordCursor cursor;
    cursor.reset({3, 8});
    QVERIFY(cursor.moveNext().isOk());
    cursor.removeCurrent();
    // The cursor was on the deleted place at index 1; appending 30 puts it at the end of {3} and
    // moves onto it, which leaves the deleted-row state.
    cursor.appendAndGo(30);
    QVERIFY(cursor.hasRow());
    QCOMPARE(cursor.index(), 1);
    QCOMPARE(cursor.currentId(), 30);
    QCOMPARE(cursor.ids(), (QVector<qint64>{3, 30}));
}

QTEST_GUILESS_MAIN(TestRecordCursor)
#include "tst_recordcursor.moc"
