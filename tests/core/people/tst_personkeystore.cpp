/*
 * Tests the person key store. The store is the mb_person_key table, which holds, per person kind
 * and record rowid, the name the key was made from, its pinyin syllables and the syllable format,
 * plus a sort key and order version in the current shape. It also includes directory indexes made
 * alongside the table. refreshPersonKeys makes missing or stale rows in batches, with a progress
 * callback that can stop it. findStalePersonKeys reports rows to make and orphans to remove,
 * updatePersonKey and removePersonKey keep single rows current from the save and delete paths, and
 * ClassDirectory::load and loadWithKeys read people in pinyin order from these keys. The helpers
 * read the key table and run SQL directly, so the tests can change the book behind the store and
 * check that it recovers.
 */
#include "TestBook.h"

#include "core/people/ClassDirectory.h"
#include "core/people/NameOrder.h"
#include "core/people/PersonKeyStore.h"
#include "core/people/PinyinKeys.h"
#include "core/storage/Recordset.h"

#include <QTest>

using namespace mb;

namespace {

// One mb_person_key row as stored. The defaulted == lets QCOMPARE compare whole lists of rows.
struct KeyRow {
    int kind;
    qint64 rowId;
    QString name;
    QByteArray syllables;
    int format;

    bool operator==(const KeyRow&) const = default;
};

// The key table as stored, by kind and row.
QList<KeyRow> keyRows(Database& db)
{
    QList<KeyRow> out;
    // Ordered by kind, then rowid. Teachers are kind 0 in this table, as the SQL cases below use,
    // so they come before classmates.
    Result<Statement> stmt =
        db.prepare(u"SELECT kind, row_id, name, syllables, format FROM mb_person_key ORDER BY kind, row_id"_qs);
    if (!stmt)
        return out;
    while (true) {
        Result<bool> row = stmt->step();
        // Stops at the end or on a step error, returning the rows read so far.
        if (!row || !row.value())
            break;
        // Syllables are stored as text and turned into Latin-1 bytes, the type expectedRow gets
        // from syllables().
        out << KeyRow{int(stmt->columnInt64(0)), stmt->columnInt64(1), stmt->column(2).toString(),
                      stmt->column(3).toString().toLatin1(), int(stmt->columnInt64(4))};
    }
    return out;
}

bool tableExists(Database& db, const QString& name)
{
    // sqlite_master lists indexes as well as tables, so this also finds the mb_directory_*
    // indexes.
    Result<Statement> stmt = db.prepare(u"SELECT 1 FROM sqlite_master WHERE name = ?"_qs);
    if (!stmt || !stmt->bind(1, name))
        return false;
    Result<bool> row = stmt->step();
    // Also false when prepare, bind or step fails, not only when no row exists.
    return row && row.value();
}

Status run(Database& db, const QString& sql, const QVariantList& params = {})
{
    Result<Statement> stmt = db.prepare(sql);
    if (!stmt)
        return stmt.status();
    for (int i = 0; i < params.size(); ++i) {
        // Parameters bind 1-based and in order. The first failing bind is returned before anything
        // runs.
        if (Status s = stmt->bind(i + 1, params[i]); !s)
            return s;
    }
    return stmt->run();
}

// Many classmates in one transaction (TestBook::insert opens the book for each row, which is slow for many).
void insertClassmates(Database& db, int count)
{
    // One transaction keeps thousands of inserts fast. The prepared insert is reset before each
    // reuse.
    QVERIFY(db.exec(u"BEGIN"_qs));
    Result<Statement> insert = db.prepare(u"INSERT INTO class (姓名) VALUES (?)"_qs);
    QVERIFY(insert);
    for (int i = 0; i < count; ++i) {
        (void)insert->reset();
        QVERIFY(insert->bind(1, u"同学%1"_qs.arg(i)));
        QVERIFY(insert->run());
    }
    QVERIFY(db.exec(u"COMMIT"_qs));
}

KeyRow expectedRow(PersonKind kind, qint64 rowId, const QString& name)
{
    // The row as a fresh make would write it: the name's syllables now, with the current
    // kSyllablesFormat.
    return {int(kind), rowId, name, PinyinKeyMaker::shared().syllables(name), kSyllablesFormat};
}

// The names of the people a query finds, as the book has them now.
QStringList namesFound(const ClassDirectory& directory, BookPersonTexts& texts, const QString& query)
{
    QList<PersonId> ids;
    // Names come out in select()'s order, and ids that read() does not return are skipped. A
    // failed read gives one marker entry, so the comparison fails visibly.
    for (int i : directory.select(query))
        ids << directory.idAt(i);
    Result<QList<Person>> people = texts.read(ids);
    QStringList out;
    if (!people)
        return {u"<read failed>"_qs};
    for (const PersonId& id : std::as_const(ids)) {
        for (const Person& p : std::as_const(people.value())) {
            if (p.id() == id)
                out << p.name;
        }
    }
    return out;
}

} // namespace

class TestPersonKeyStore : public QObject {
    Q_OBJECT
private slots:
    void keysAreMadeForAnOlderBook();
    void progressComesPerBatchAndCanStop();
    void staleRowsAreFoundAndMadeAgain_data();
    void staleRowsAreFoundAndMadeAgain();
    void saveAndDeleteKeepTheKeysCurrent();
    void rowUpdatesWaitForTheFirstRefresh();
    void refreshWritesIntoTheCallersTransaction();
    void recordTablesKeepTheirColumns();
    void directoryReadsPeopleWithTheirKeys();
    void openingMakesWhatIsMissingFirst_data();
    void openingMakesWhatIsMissingFirst();
    void tableNamesMapToKinds();
    void readingInOrderGivesTheSortedDirectory();
    void keysOfAnotherOrderAreMadeAgain_data();
    void keysOfAnotherOrderAreMadeAgain();
    void theSavePathGivesAnOlderKeyTableTheOrder();
};

void TestPersonKeyStore::keysAreMadeForAnOlderBook()
{
    TestBook book;
    const qint64 wang = book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
    const qint64 shan = book.insert(u"class"_qs, {{u"姓名"_qs, u"单小明"_qs}});
    const qint64 unnamed = book.insert(u"class"_qs, {{u"学号"_qs, u"007"_qs}});
    Database db = book.open();
    QVERIFY(!tableExists(db, kPersonKeyTable));

    QList<std::pair<int, int>> calls;
    QList<bool> indexesMade; // at each call: the slow index making comes after the first one
    // Each progress call records done and total, and whether both directory indexes exist yet.
    Result<KeyRefresh> refreshed = refreshPersonKeys(db, [&](int done, int total) {
        calls << std::pair{done, total};
        indexesMade << (tableExists(db, u"mb_directory_teacher"_qs) && tableExists(db, u"mb_directory_class"_qs));
        return true;
    });
    QVERIFY2(refreshed, qPrintable(refreshed.toString()));
    QCOMPARE(refreshed->made, 3);
    QCOMPARE(refreshed->removed, 0);
    QVERIFY(!refreshed->stopped);
    // Progress is reported once before writing (0 of 3) and once when done; three records fit in
    // one batch.
    QCOMPARE(calls, (QList<std::pair<int, int>>{{0, 3}, {3, 3}}));
    // The indexes are made between those two reports, after the first one.
    QCOMPARE(indexesMade, (QList<bool>{false, true}));
    // The teacher comes first by kind. The record with only 学号 still gets a key row, with an empty
    // name.
    QCOMPARE(keyRows(db), (QList<KeyRow>{expectedRow(PersonKind::Teacher, wang, u"王老师"_qs),
                                         expectedRow(PersonKind::Classmate, shan, u"单小明"_qs),
                                         expectedRow(PersonKind::Classmate, unnamed, u""_qs)}));
    // 单 at the start of a name keeps both readings, dan and shan, joined by a slash.
    QCOMPARE(keyRows(db)[1].syllables, QByteArray("dan/shan xiao ming"));

    // A second open finds nothing to do and does not report progress.
    calls.clear();
    refreshed = refreshPersonKeys(db, [&](int done, int total) {
        calls << std::pair{done, total};
        return true;
    });
    QVERIFY(refreshed);
    QCOMPARE(refreshed->made, 0);
    // With nothing stale there are no progress calls at all, not even the 0-of-N one.
    QVERIFY(calls.isEmpty());
}

void TestPersonKeyStore::progressComesPerBatchAndCanStop()
{
    constexpr int batch = kPersonKeyBatch;
    // Two full batches plus a partial third.
    constexpr int rows = 2 * batch + 200;
    TestBook book;
    Database db = book.open();
    insertClassmates(db, rows);

    // Stopped after the first batch: what was written stays, the rest is stale.
    QList<int> done;
    Result<KeyRefresh> first = refreshPersonKeys(db, [&](int d, int total) {
        done << d;
        // Returns true only at the first report, 0 of rows, and stops at done == batch. A wrong
        // total would also stop at once, which the checks below catch.
        return total == rows && d < batch;
    });
    QVERIFY(first);
    QVERIFY(first->stopped);
    QCOMPARE(done, (QList<int>{0, batch}));
    QCOMPARE(first->made, batch);
    // The first batch stays written even though the run stopped.
    QCOMPARE(keyRows(db).size(), batch);
    Result<StaleKeys> stale = findStalePersonKeys(db);
    QVERIFY(stale);
    // The rest, batch + 200 rows, is found stale.
    QCOMPARE(stale->stale.size(), rows - batch);

    done.clear();
    Result<KeyRefresh> second = refreshPersonKeys(db, [&](int d, int total) {
        done << d;
        // total now counts only the stale rows. Reports come at 0, after the full batch, and at
        // the end, so done counts within this run.
        return total == rows - batch;
    });
    QVERIFY(second);
    QVERIFY(!second->stopped);
    QCOMPARE(done, (QList<int>{0, batch, rows - batch}));
    QCOMPARE(second->made, rows - batch);
    QCOMPARE(keyRows(db).size(), rows);

    // Stopping before anything is written.
    insertClassmates(db, 3);
    // Declining at the 0 report writes nothing for the three new classmates.
    Result<KeyRefresh> declined = refreshPersonKeys(db, [](int, int) { return false; });
    QVERIFY(declined);
    QVERIFY(declined->stopped);
    QCOMPARE(declined->made, 0);
    QCOMPARE(keyRows(db).size(), rows);
}

void TestPersonKeyStore::staleRowsAreFoundAndMadeAgain_data()
{
    QTest::addColumn<QString>("change"); // SQL run on the book after a full refresh
    QTest::addColumn<QStringList>("staleNames");
    QTest::addColumn<QStringList>("orphanNames"); // the names in the orphaned key rows

    // Each case runs one statement after a full refresh; "SELECT 1" changes nothing.
    QTest::newRow("nothing changed") << u"SELECT 1"_qs << QStringList{} << QStringList{};
    QTest::newRow("a name changed without the save path")
        << u"UPDATE class SET 姓名 = '曾小红' WHERE 姓名 = '王小明'"_qs << QStringList{u"曾小红"_qs} << QStringList{};
    // A change in case alone still makes the row stale, because the stored name no longer equals
    // the record's.
    QTest::newRow("only the Latin case changed")
        << u"UPDATE class SET 姓名 = 'ANNA李' WHERE 姓名 = 'Anna李'"_qs << QStringList{u"ANNA李"_qs} << QStringList{};
    QTest::newRow("a record added without the save path")
        << u"INSERT INTO teacher (姓名) VALUES ('欧阳修')"_qs << QStringList{u"欧阳修"_qs} << QStringList{};
    // The deleted record's key row is an orphan to remove, not a stale row.
    QTest::newRow("a record deleted without the delete path")
        << u"DELETE FROM class WHERE 姓名 = 'Anna李'"_qs << QStringList{} << QStringList{u"Anna李"_qs};
    // Lowering format marks the row as made by an earlier key maker.
    QTest::newRow("keys made by an earlier key maker")
        << u"UPDATE mb_person_key SET format = format - 1, syllables = 'old' WHERE name = '李老师'"_qs
        << QStringList{u"李老师"_qs} << QStringList{};
    QTest::newRow("a key row lost") << u"DELETE FROM mb_person_key WHERE name = '王小明'"_qs
                                    << QStringList{u"王小明"_qs} << QStringList{};
    // Kind 0 is the teacher. Moving its row to classmate 99 leaves 李老师 without a key, so he is
    // stale, and leaves a row for a missing record, an orphan. Both carry his name.
    QTest::newRow("a key row moved to a record that is not there")
        << u"UPDATE mb_person_key SET kind = 1, row_id = 99 WHERE kind = 0"_qs << QStringList{u"李老师"_qs}
        << QStringList{u"李老师"_qs};
}

void TestPersonKeyStore::staleRowsAreFoundAndMadeAgain()
{
    QFETCH(QString, change);
    QFETCH(QStringList, staleNames);
    QFETCH(QStringList, orphanNames);

    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"李老师"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"Anna李"_qs}});
    Database db = book.open();
    // A full refresh first, so that only the change can make anything stale.
    QVERIFY(refreshPersonKeys(db));
    QVERIFY(run(db, change));

    Result<StaleKeys> found = findStalePersonKeys(db);
    QVERIFY2(found, qPrintable(found.toString()));
    QStringList names;
    for (const StaleKeys::Row& row : std::as_const(found->stale))
        names << row.name;
    QCOMPARE(names, staleNames);
    QStringList orphans;
    for (const StaleKeys::Row& row : std::as_const(found->orphans))
        orphans << row.name;
    QCOMPARE(orphans, orphanNames);

    Result<KeyRefresh> refreshed = refreshPersonKeys(db);
    QVERIFY(refreshed);
    // made counts the stale rows remade, and removed counts the orphans dropped.
    QCOMPARE(refreshed->made, staleNames.size());
    QCOMPARE(refreshed->removed, orphanNames.size());
    found = findStalePersonKeys(db);
    QVERIFY(found);
    QVERIFY(found->stale.isEmpty());
    QVERIFY(found->orphans.isEmpty());
    // Every key row is what the key maker makes of the record's name now.
    for (const KeyRow& row : keyRows(db))
        QCOMPARE(row, expectedRow(PersonKind(row.kind), row.rowId, row.name));
}

void TestPersonKeyStore::saveAndDeleteKeepTheKeysCurrent()
{
    TestBook book;
    const qint64 id = book.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    Database db = book.open();
    QVERIFY(refreshPersonKeys(db));

    // Saved under a new name: the key row follows, and the old pinyin no longer finds the person.
    QVERIFY(run(db, u"UPDATE class SET 姓名 = '单田芳' WHERE rowid = ?"_qs, {id}));
    // updatePersonKey rereads the record and rewrites its key row.
    QVERIFY(updatePersonKey(db, PersonKind::Classmate, id));
    QCOMPARE(keyRows(db), (QList<KeyRow>{expectedRow(PersonKind::Classmate, id, u"单田芳"_qs)}));
    Result<ClassDirectory> directory = ClassDirectory::load(db);
    QVERIFY(directory);
    // Texts are read through a second connection to the same book.
    BookPersonTexts texts(book.open());
    // "shantf" finds 单田芳 by the surname reading shan. The old name's "wxm" finds no one.
    QCOMPARE(namesFound(*directory, texts, u"shantf"_qs), QStringList{u"单田芳"_qs});
    QCOMPARE(namesFound(*directory, texts, u"wxm"_qs), QStringList{});

    // A new record.
    QVERIFY(run(db, u"INSERT INTO teacher (姓名) VALUES ('曾老师')"_qs));
    const qint64 teacher = db.lastInsertRowId();
    QVERIFY(updatePersonKey(db, PersonKind::Teacher, teacher));
    QCOMPARE(keyRows(db).size(), 2);
    // first() is the teacher, because key rows sort by kind and teachers are kind 0.
    QCOMPARE(keyRows(db).first(), expectedRow(PersonKind::Teacher, teacher, u"曾老师"_qs));

    // Deleted: through the delete path, and through a save call that finds the record gone.
    QVERIFY(run(db, u"DELETE FROM class WHERE rowid = ?"_qs, {id}));
    QVERIFY(removePersonKey(db, PersonKind::Classmate, id));
    QCOMPARE(keyRows(db), (QList<KeyRow>{expectedRow(PersonKind::Teacher, teacher, u"曾老师"_qs)}));
    QVERIFY(run(db, u"DELETE FROM teacher WHERE rowid = ?"_qs, {teacher}));
    // Updating a record that is gone removes its key row, just as removePersonKey does.
    QVERIFY(updatePersonKey(db, PersonKind::Teacher, teacher));
    QVERIFY(keyRows(db).isEmpty());

    // Both paths leave neither stale rows nor orphans.
    Result<StaleKeys> stale = findStalePersonKeys(db);
    QVERIFY(stale);
    QVERIFY(stale->stale.isEmpty());
    QVERIFY(stale->orphans.isEmpty());
}

void TestPersonKeyStore::rowUpdatesWaitForTheFirstRefresh()
{
    TestBook book;
    const qint64 id = book.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    Database db = book.open();
    QVERIFY(updatePersonKey(db, PersonKind::Classmate, id));
    QVERIFY(removePersonKey(db, PersonKind::Classmate, id));
    // Before the first refresh creates the key table, row updates and removals succeed but create
    // nothing.
    QVERIFY(!tableExists(db, kPersonKeyTable));
}

void TestPersonKeyStore::refreshWritesIntoTheCallersTransaction()
{
    TestBook book;
    book.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    Database db = book.open();
    QVERIFY(db.exec(u"BEGIN"_qs));
    Result<KeyRefresh> refreshed = refreshPersonKeys(db);
    QVERIFY2(refreshed, qPrintable(refreshed.toString()));
    // Refresh leaves the caller's transaction open rather than committing it, so rolling back
    // undoes the key table too.
    QVERIFY(db.inTransaction());
    QCOMPARE(keyRows(db).size(), 1);
    QVERIFY(db.exec(u"ROLLBACK"_qs));
    QVERIFY(!tableExists(db, kPersonKeyTable));
}

void TestPersonKeyStore::recordTablesKeepTheirColumns()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}, {u"生日"_qs, u"1970-01-02"_qs}});
    {
        Database db = book.open();
        QVERIFY(refreshPersonKeys(db));
    }
    // The record views see the tables they expect: same columns, and the row reads as stored.
    Adodc adodc;
    book.openAdodc(adodc, u"teacher"_qs);
    Recordset* rs = adodc.recordset();
    QCOMPARE(rs->table()->columns.size(), schema::teacher().columns.size());
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->field(u"姓名"_qs).value()->toString(), u"王老师"_qs);
    Database db = book.open();
    Result<Statement> all = db.prepare(u"SELECT * FROM teacher"_qs);
    QVERIFY(all);
    QCOMPARE(all->columnCount(), schema::teacher().columns.size());
    Result<Statement> classmates = db.prepare(u"SELECT * FROM class"_qs);
    QVERIFY(classmates);
    QCOMPARE(classmates->columnCount(), schema::classmates().columns.size());
}

void TestPersonKeyStore::directoryReadsPeopleWithTheirKeys()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs},
                                {u"生日"_qs, u"1970-01-02"_qs},
                                {u"电话"_qs, u"010-62345678"_qs},
                                {u"手机"_qs, u"13900000000"_qs},
                                {u"QQ"_qs, u"10000"_qs}});
    // 不详 is not a date, so this classmate loads with an invalid birthday.
    book.insert(u"class"_qs, {{u"姓名"_qs, u"单小明"_qs}, {u"生日"_qs, u"不详"_qs}});
    Database db = book.open();
    QVERIFY(refreshPersonKeys(db));
    // Changed behind the save path's back after the refresh: still found by its new name.
    QVERIFY(run(db, u"UPDATE class SET 姓名 = '欧阳小明' WHERE 姓名 = '单小明'"_qs));

    Result<ClassDirectory> loaded = ClassDirectory::load(db);
    QVERIFY2(loaded, qPrintable(loaded.toString()));
    QCOMPARE(loaded->size(), 2);
    // staleKeys() counts the rows found stale at load. The default load makes them, as the search
    // by the new name below shows.
    QCOMPARE(loaded->staleKeys(), 1);
    // In pinyin order: 欧阳小明 (ou) before 王老师 (wang).
    QCOMPARE(loaded->idAt(1).kind, PersonKind::Teacher);
    QCOMPARE(loaded->birthdayAt(1), QDate(1970, 1, 2));
    QCOMPARE(loaded->keysAt(1),
             PinyinKeyMaker::shared().keys(u"王老师"_qs, {u"010-62345678"_qs, u"13900000000"_qs, u"10000"_qs}));
    QCOMPARE(loaded->idAt(0).kind, PersonKind::Classmate);
    QVERIFY(!loaded->birthdayAt(0).isValid());
    QCOMPARE(loaded->indexOf(loaded->idAt(1)), 1);
    // An id not in the directory gives -1.
    QCOMPARE(loaded->indexOf({PersonKind::Teacher, 999}), -1);

    // The text shown comes from the book, a record page each.
    BookPersonTexts texts(book.open());
    // read() fetches full records for the ids asked for.
    Result<QList<Person>> read = texts.read({loaded->idAt(1), {PersonKind::Classmate, 999}});
    QVERIFY2(read, qPrintable(read.toString()));
    QCOMPARE(read->size(), 1); // the one not there is left out
    const Person& teacher = read->first();
    QCOMPARE(teacher.id(), loaded->idAt(1));
    QCOMPARE(teacher.name, u"王老师"_qs);
    QCOMPARE(teacher.birthday, QDate(1970, 1, 2));
    QCOMPARE(teacher.phone, u"010-62345678"_qs);
    QCOMPARE(teacher.mobile, u"13900000000"_qs);
    QCOMPARE(teacher.qq, u"10000"_qs);
    QCOMPARE(namesFound(*loaded, texts, u"oyxm"_qs), QStringList{u"欧阳小明"_qs});
    QCOMPARE(namesFound(*loaded, texts, u"shanxm"_qs), QStringList{});
    // Digits match a run inside the teacher's phone 010-62345678.
    QCOMPARE(namesFound(*loaded, texts, u"6234"_qs), QStringList{u"王老师"_qs});

    // Without making what is missing, the renamed person is counted and not found by pinyin.
    Result<ClassDirectory> unmade = ClassDirectory::load(db, false);
    QVERIFY(unmade);
    QCOMPARE(unmade->staleKeys(), 1);
    QCOMPARE(namesFound(*unmade, texts, u"oyxm"_qs), QStringList{});
    QCOMPARE(namesFound(*unmade, texts, u"欧阳"_qs), QStringList{u"欧阳小明"_qs});
}

void TestPersonKeyStore::openingMakesWhatIsMissingFirst_data()
{
    QTest::addColumn<QString>("change"); // SQL run on the book after a full refresh; empty: an older book
    QTest::addColumn<bool>("progress");  // whether keys are made with progress shown
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    // An empty change skips the first refresh, so the book has no key table at all.
    QTest::newRow("an older book") << QString() << true << u"oyx"_qs << QStringList{u"欧阳修"_qs};
    QTest::newRow("nothing changed: nothing made") << u"SELECT 1"_qs << false << u"wxm"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("renamed without the save path")
        << u"UPDATE class SET 姓名 = '曾小红' WHERE 姓名 = '王小明'"_qs << true << u"zengxh"_qs << QStringList{u"曾小红"_qs};
    QTest::newRow("imported without keys") << u"INSERT INTO class (姓名) VALUES ('司马光')"_qs << true << u"smg"_qs
                                           << QStringList{u"司马光"_qs};
    // The orphan is removed without progress reports, and 王小明 is no longer found.
    QTest::newRow("a key row left behind") << u"DELETE FROM class WHERE 姓名 = '王小明'"_qs << false << u"wxm"_qs
                                           << QStringList{};
    // A dropped directory index is rebuilt without progress reports.
    QTest::newRow("a directory index dropped") << u"DROP INDEX mb_directory_class"_qs << false << u"wxm"_qs
                                               << QStringList{u"王小明"_qs};
}

void TestPersonKeyStore::openingMakesWhatIsMissingFirst()
{
    QFETCH(QString, change);
    QFETCH(bool, progress);
    QFETCH(QString, query);
    QFETCH(QStringList, found);

    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"欧阳修"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    Database db = book.open();
    if (!change.isEmpty()) {
        QVERIFY(refreshPersonKeys(db));
        QVERIFY(run(db, change));
    }
    int reports = 0;
    // Counts progress reports, which come only when key rows are made.
    Result<ClassDirectory> opened = ClassDirectory::loadWithKeys(db, [&](int, int) {
        ++reports;
        return true;
    });
    QVERIFY2(opened, qPrintable(opened.toString()));
    // An older book, a rename or an import report progress; an orphan or a missing index do not.
    QCOMPARE(reports > 0, progress);
    QCOMPARE(opened->staleKeys(), 0);
    BookPersonTexts texts(book.open());
    QCOMPARE(namesFound(*opened, texts, query), found);
    // Everything is in the book now: the next open makes nothing and finds the same.
    Result<bool> ready = personKeyStorageExists(db);
    QVERIFY(ready && ready.value());
    Result<StaleKeys> stale = findStalePersonKeys(db);
    QVERIFY(stale);
    QVERIFY(stale->stale.isEmpty());
    QVERIFY(stale->orphans.isEmpty());
    // Any progress report on the second open aborts the test, since nothing may be made now.
    Result<ClassDirectory> again = ClassDirectory::loadWithKeys(db, [](int, int) {
        qFatal("nothing should be made");
        return false;
    });
    QVERIFY(again);
    QCOMPARE(namesFound(*again, texts, query), found);
}

void TestPersonKeyStore::tableNamesMapToKinds()
{
    QCOMPARE(personKindOf(u"teacher"_qs), PersonKind::Teacher);
    QCOMPARE(personKindOf(u"class"_qs), PersonKind::Classmate);
    QCOMPARE(personKindOf(u"school"_qs), std::nullopt);
    QCOMPARE(tableOf(PersonKind::Teacher).name, u"teacher"_qs);
    QCOMPARE(tableOf(PersonKind::Classmate).name, u"class"_qs);
}

void TestPersonKeyStore::readingInOrderGivesTheSortedDirectory()
{
    // Names equal in pinyin order (Latin case and width, the same name in both tables, told apart only by birthday
    // and numbers), surnames read through stand-ins, numbers by value, a name without pinyin and one with none.
    struct Row {
        // One record: table, name, and birthday and mobile as Latin-1 text. An empty string leaves
        // that column unset.
        const char* table;
        QString name;
        const char* birthday;
        const char* mobile;
    };
    const Row rows[] = {
        {"class", u"王伟"_qs, "1990-05-01", "13900000003"}, {"teacher", u"王伟"_qs, "1970-01-01", "13900000001"},
        {"class", u"王伟"_qs, "1989-05-01", "13900000002"}, {"class", u"王伟"_qs, "1989-05-01", "13900000001"},
        {"class", u"anna"_qs, "", ""},                      {"teacher", u"Anna"_qs, "", "6234"},
        {"class", u"ＡＮＮＡ"_qs, "", ""},                  {"class", u"Anna"_qs, "2001-02-03", ""},
        {"class", u"曾国藩"_qs, "", ""},                    {"class", u"增国藩"_qs, "", ""},
        {"teacher", u"曾"_qs, "", ""},                      {"class", u"张12"_qs, "", ""},
        {"class", u"张3"_qs, "", ""},                       {"class", u"单田芳"_qs, "", "010-62345678"},
        {"class", u"Ωμέγα"_qs, "", ""},                     {"class", QString(), "", "123"},
        {"teacher", u"李老师"_qs, "1975-06-07", ""},        {"class", u"李老师"_qs, "1975-06-07", ""},
    };
    TestBook book;
    for (const Row& r : rows) {
        QList<std::pair<QString, QVariant>> values{{u"姓名"_qs, r.name}};
        // An empty string leaves the column out of the insert.
        if (*r.birthday)
            values.append({u"生日"_qs, QString::fromLatin1(r.birthday)});
        if (*r.mobile)
            values.append({u"手机"_qs, QString::fromLatin1(r.mobile)});
        book.insert(QString::fromLatin1(r.table), values);
    }
    Database db = book.open();
    QVERIFY(refreshPersonKeys(db));
    // This first load has the order index available.
    Result<ClassDirectory> ordered = ClassDirectory::load(db);
    QVERIFY2(ordered, qPrintable(ordered.toString()));
    // Without the order index the people are read in any order and sorted by their keys.
    QVERIFY(run(db, u"DROP INDEX mb_person_key_order"_qs));
    Result<ClassDirectory> sorted = ClassDirectory::load(db);
    QVERIFY2(sorted, qPrintable(sorted.toString()));

    QCOMPARE(ordered->size(), qsizetype(std::size(rows)));
    QCOMPARE(sorted->size(), ordered->size());
    QCOMPARE(ordered->staleKeys(), 0);
    QCOMPARE(sorted->staleKeys(), 0);
    int ties = 0;
    for (qsizetype i = 0; i < ordered->size(); ++i) {
        QCOMPARE(ordered->idAt(i), sorted->idAt(i));
        QCOMPARE(ordered->birthdayAt(i), sorted->birthdayAt(i));
        QCOMPARE(ordered->keysAt(i), sorted->keysAt(i));
        // sameNameAsPrevious marks an entry equal in order to the one before it.
        QCOMPARE(ordered->sameNameAsPrevious(i), sorted->sameNameAsPrevious(i));
        QCOMPARE(ordered->indexOf(ordered->idAt(i)), i);
        ties += ordered->sameNameAsPrevious(i) ? 1 : 0;
    }
    QCOMPARE(ties, 3 + 3 + 1); // the other 王伟, the other Annas, the other 李老师
    // Each search must pick the same positions from both directories.
    for (const QString& query : {u"6234"_qs, u"139"_qs, u"wangw"_qs, u"anna"_qs, u"z"_qs, u"123"_qs})
        QCOMPARE(ordered->select(query), sorted->select(query));

    // A record numbered far beyond the class's size, with its key row and the order index back: read all the same.
    const PersonId far{PersonKind::Classmate, 20000000};
    // An explicit rowid far beyond the others.
    QVERIFY(run(db, u"INSERT INTO class (rowid, 姓名) VALUES (20000000, '王伟')"_qs));
    QVERIFY(refreshPersonKeys(db));
    Result<ClassDirectory> sparse = ClassDirectory::load(db);
    QVERIFY2(sparse, qPrintable(sparse.toString()));
    QCOMPARE(sparse->staleKeys(), 0);
    QList<PersonId> before;
    QList<PersonId> after;
    for (qsizetype i = 0; i < ordered->size(); ++i)
        before << ordered->idAt(i);
    for (qsizetype i = 0; i < sparse->size(); ++i) {
        if (sparse->idAt(i) != far)
            after << sparse->idAt(i);
    }
    // Adding it leaves everyone else in the same relative order.
    QCOMPARE(after, before);
    const qsizetype at = sparse->indexOf(far);
    QVERIFY(at > 0);
    // It lands among the 王伟 entries, right after one with the same name, and its syllables are
    // made from that name.
    QVERIFY(sparse->sameNameAsPrevious(at));
    QCOMPARE(sparse->keysAt(at).syllables, PinyinKeyMaker::shared().syllables(u"王伟"_qs));
}

void TestPersonKeyStore::keysOfAnotherOrderAreMadeAgain_data()
{
    QTest::addColumn<QStringList>("change"); // SQL run on the book after a full refresh
    QTest::addColumn<int>("made");

    // Bumping order_version on one row makes only that row stale.
    QTest::newRow("another collator or order rules")
        << QStringList{u"UPDATE mb_person_key SET order_version = order_version + 1 WHERE name = '王小明'"_qs} << 1;
    // A key table made before the order was kept in it: the rows are read, then all made again.
    QTest::newRow("a key table without the order")
        << QStringList{u"DROP TABLE mb_person_key"_qs,
                       u"CREATE TABLE mb_person_key (kind INTEGER NOT NULL, row_id INTEGER NOT NULL, name TEXT NOT NULL, "
                       "syllables TEXT NOT NULL, format INTEGER NOT NULL, PRIMARY KEY (kind, row_id)) WITHOUT ROWID"_qs,
                       u"INSERT INTO mb_person_key SELECT 1, rowid, 姓名, 'old', %1 FROM class"_qs.arg(kSyllablesFormat),
                       u"INSERT INTO mb_person_key SELECT 0, rowid, 姓名, 'old', %1 FROM teacher"_qs.arg(kSyllablesFormat)}
        << 3;
}

void TestPersonKeyStore::keysOfAnotherOrderAreMadeAgain()
{
    QFETCH(QStringList, change);
    QFETCH(int, made);

    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"曾老师"_qs}});
    const qint64 wang = book.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"安琪"_qs}});
    Database db = book.open();
    QVERIFY(refreshPersonKeys(db));
    for (const QString& sql : std::as_const(change))
        QVERIFY2(run(db, sql), qPrintable(sql));

    Result<StaleKeys> stale = findStalePersonKeys(db);
    QVERIFY2(stale, qPrintable(stale.toString()));
    // findStalePersonKeys and a load that makes nothing count the same rows.
    QCOMPARE(stale->stale.size(), made);
    Result<ClassDirectory> unmade = ClassDirectory::load(db, false);
    QVERIFY2(unmade, qPrintable(unmade.toString()));
    QCOMPARE(unmade->staleKeys(), made);

    // loadWithKeys makes them, so nothing is stale afterward and the storage counts as present.
    Result<ClassDirectory> directory = ClassDirectory::loadWithKeys(db);
    QVERIFY2(directory, qPrintable(directory.toString()));
    QCOMPARE(directory->staleKeys(), 0);
    Result<bool> ready = personKeyStorageExists(db);
    QVERIFY(ready && ready.value());
    // Every key row as today's key maker and name order make it, and the directory in pinyin order.
    Result<Statement> keys = db.prepare(u"SELECT name, sort_key, order_version FROM mb_person_key"_qs);
    QVERIFY(keys);
    const NameOrder order;
    int rows = 0;
    // forEachRow calls the lambda once per row. sort_key must equal NameOrder::key of the stored
    // name, and order_version must equal nameOrderVersion().
    QVERIFY(keys->forEachRow([&] {
        ++rows;
        QCOMPARE(keys->column(1).toByteArray(), order.key(keys->column(0).toString()));
        QCOMPARE(keys->columnInt64(2), nameOrderVersion());
    }));
    QCOMPARE(rows, 3);
    for (const KeyRow& row : keyRows(db))
        QCOMPARE(row, expectedRow(PersonKind(row.kind), row.rowId, row.name));
    BookPersonTexts texts(book.open());
    // An empty query selects everyone in pinyin order: an, wang, then zeng, with 曾 read as a
    // surname.
    QCOMPARE(namesFound(*directory, texts, QString()), (QStringList{u"安琪"_qs, u"王小明"_qs, u"曾老师"_qs}));

    // The save path keeps a key table of either kind current.
    QVERIFY(run(db, u"UPDATE class SET 姓名 = '单田芳' WHERE rowid = ?"_qs, {wang}));
    // updatePersonKey works on the remade table and leaves nothing stale.
    QVERIFY(updatePersonKey(db, PersonKind::Classmate, wang));
    stale = findStalePersonKeys(db);
    QVERIFY(stale);
    QVERIFY(stale->stale.isEmpty());
}

void TestPersonKeyStore::theSavePathGivesAnOlderKeyTableTheOrder()
{
    TestBook book;
    const qint64 id = book.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    Database db = book.open();
    // A key table of the earlier shape, without sort key or order version.
    QVERIFY(run(db, u"CREATE TABLE mb_person_key (kind INTEGER NOT NULL, row_id INTEGER NOT NULL, name TEXT NOT NULL, "
                    "syllables TEXT NOT NULL, format INTEGER NOT NULL, PRIMARY KEY (kind, row_id)) WITHOUT ROWID"_qs));
    // The save path writes into it, and afterwards findStalePersonKeys finds nothing stale, though
    // the table started without the order columns.
    QVERIFY(updatePersonKey(db, PersonKind::Classmate, id));
    QCOMPARE(keyRows(db), (QList<KeyRow>{expectedRow(PersonKind::Classmate, id, u"王小明"_qs)}));
    Result<StaleKeys> stale = findStalePersonKeys(db);
    QVERIFY(stale);
    QVERIFY(stale->stale.isEmpty());
}

QTEST_GUILESS_MAIN(TestPersonKeyStore)
#include "tst_personkeystore.moc"
