// The book session: opened once, one write connection kept, connections of their own for other threads, the key
// held in one place and changed or given up only through it.
#include "TestBook.h"

#include "core/storage/Adodc.h"
#include "core/storage/BookLock.h"
#include "core/storage/BookSession.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace mb;

namespace {

const QString kNew = QStringLiteral("新的密码");

// Returns -1 when the count query fails, so a failed read never matches an expected count such as
// 20, 21 or 1.
qint64 countOf(Database& db, const QString& table)
{
    Result<qint64> n = db.scalar(u"SELECT count(*) FROM "_qs + table);
    return n ? n.value() : -1;
}

} // namespace

// QTest runs the private slots in the order declared, once each, with initTestCase first, so the
// runtime folder is in place before any session takes a lock.
class TestBookSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensOnceAndKeepsItsConnection();
    void connectionsStateEveryCipherSetting();
    void connectionsForOtherThreads();
    void rekeyMovesEveryLaterConnection_data();
    void rekeyMovesEveryLaterConnection();
    void emptyNewPasswordChangesNothing();
    void releasedForAnOperation_data();
    void releasedForAnOperation();
    void closeGivesUpKeyAndLock();
    void wrongPasswordIsRefused();

private:
    // Kept alive for the whole test case so that XDG_RUNTIME_DIR keeps pointing at an existing
    // folder until the last slot ends.
    QTemporaryDir m_runtime;
};

void TestBookSession::initTestCase()
{
    // The lock's activation name lives in the runtime folder; a private one keeps the test apart from any other.
    QVERIFY(m_runtime.isValid());
    // The folder is made readable, writable and enterable by the owner alone, the mode
    // QStandardPaths expects of a runtime folder, before the variable points at it.
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner));
    // Set before any session is built, so every lock made in these slots derives its activation
    // name under this folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestBookSession::opensOnceAndKeepsItsConnection()
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    // Constructing a session opens nothing: it has no writer until open() succeeds.
    BookSession session(paths, defaultDatabasePassword());
    QVERIFY(!session.isOpen());
    QVERIFY(!session.writer());
    // The first open makes the book, as the first start does.
    const Status opened = session.open();
    QVERIFY2(opened, qPrintable(opened.toString()));
    QVERIFY(QFile::exists(paths.database()));
    Database* writer = session.writer();
    QVERIFY(writer);
    // The raw handle is kept only to compare identity later, proving that the writer is never
    // reopened behind the test's back.
    const void* handle = writer->handle();

    QVERIFY(writer->exec(u"INSERT INTO teacher (姓名) VALUES ('王老师')"_qs));
    // A second open() on an already open session must succeed without replacing the connection,
    // which the handle comparison at the end confirms.
    QVERIFY(session.open());
    Adodc first;
    Adodc second;
    for (Adodc* view : {&first, &second}) {
        view->setSession(&session);
        view->setRecordSource(u"teacher"_qs);
        // Refreshing twice checks that a repeated refresh still reuses the session's connection
        // instead of opening one of its own.
        QVERIFY(view->refresh());
        QVERIFY(view->refresh());
        // Every view works on the session's one connection.
        QCOMPARE(view->recordset()->database(), writer);
        QCOMPARE(view->recordset()->value(0).value().toString(), u"王老师"_qs);
    }
    // openConnection() hands out a separate connection with its own handle and leaves the writer
    // as it was.
    Result<Database> other = session.openConnection();
    QVERIFY2(other, qPrintable(other.toString()));
    QVERIFY(other->handle() != handle);
    QCOMPARE(session.writer(), writer);
    QCOMPARE(session.writer()->handle(), handle);
}

void TestBookSession::connectionsStateEveryCipherSetting()
{
    TestBook book;
    BookSession session(book.paths(), defaultDatabasePassword());
    QVERIFY(session.open());
    Result<Database> other = session.openConnection();
    QVERIFY(other);
    // The same cipher settings are checked on the writer and on a connection opened separately,
    // since the two are opened along different paths in the session.
    for (Database* db : {session.writer(), &other.value()}) {
        Result<qint64> pageSize = db->scalar(u"PRAGMA cipher_page_size"_qs);
        QVERIFY(pageSize);
        QCOMPARE(pageSize.value(), qint64(kCipherPageSize));
        Result<qint64> rounds = db->scalar(u"PRAGMA kdf_iter"_qs);
        QVERIFY(rounds);
        QCOMPARE(rounds.value(), qint64(kCipherKdfIterations));
    }
}

void TestBookSession::connectionsForOtherThreads()
{
    TestBook book;
    BookSession session(book.paths(), defaultDatabasePassword());
    QVERIFY(session.open());
    // Twenty rows are committed before any thread starts, so every reader must see at least 20.
    for (int i = 0; i < 20; ++i)
        QVERIFY(session.writer()->exec(u"INSERT INTO class (姓名) VALUES ('同学')"_qs));

    constexpr int kThreads = 3;
    std::atomic<int> readers{0};
    std::atomic<int> sameAsWriter{0};
    std::vector<std::thread> threads;
    const void* writerHandle = session.writer()->handle();
    // The opener is taken from the session on this thread; the worker threads call only this copy,
    // never the session itself.
    const ConnectionOpener open = session.opener();
    for (int t = 0; t < kThreads; ++t) {
        // Each thread adds to the atomics only after a successful open, so a thread that fails to
        // open leaves readers below kThreads and the test fails.
        threads.emplace_back([&] {
            Result<Database> db = open();
            if (!db)
                return;
            if (db->handle() == writerHandle)
                ++sameAsWriter;
            // At least 20, not exactly: depending on timing, a reader may or may not see the row
            // the window's thread inserts meanwhile.
            if (countOf(db.value(), u"class"_qs) >= 20)
                ++readers;
        });
    }
    // The window's thread goes on writing meanwhile.
    QVERIFY(session.writer()->inWriteTransaction(
        [&] { return session.writer()->exec(u"INSERT INTO class (姓名) VALUES ('又一个')"_qs); }));
    // All threads are joined before the atomics are read.
    for (std::thread& t : threads)
        t.join();
    QCOMPARE(readers.load(), kThreads);
    QCOMPARE(sameAsWriter.load(), 0);
    // 20 rows inserted before the threads started plus the one written in the transaction gives
    // 21.
    QCOMPARE(countOf(*session.writer(), u"class"_qs), 21);
}

void TestBookSession::rekeyMovesEveryLaterConnection_data()
{
    QTest::addColumn<QString>("through");
    QTest::newRow("the write connection") << u"writer"_qs;
    QTest::newRow("a connection of its own") << u"connection"_qs;
    QTest::newRow("another thread") << u"thread"_qs;
    QTest::newRow("a view on the session") << u"view"_qs;
}

void TestBookSession::rekeyMovesEveryLaterConnection()
{
    QFETCH(QString, through);
    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
    BookSession session(book.paths(), defaultDatabasePassword());
    QVERIFY(session.open());
    const Status changed = session.changeKey(kNew);
    QVERIFY2(changed, qPrintable(changed.toString()));

    // Each data row reads through a different route after the rekey; seen stays -1 when a route
    // cannot open, so the comparison below catches it.
    auto teachers = [](Database& db) { return countOf(db, u"teacher"_qs); };
    qint64 seen = -1;
    if (through == u"writer"_qs) {
        QVERIFY(session.writer());
        seen = teachers(*session.writer());
    } else if (through == u"connection"_qs) {
        Result<Database> db = session.openConnection();
        QVERIFY2(db, qPrintable(db.toString()));
        seen = teachers(db.value());
    } else if (through == u"thread"_qs) {
        // This thread calls openConnection() on the session directly rather than through a copied
        // opener.
        std::thread([&] {
            if (Result<Database> db = session.openConnection())
                seen = teachers(db.value());
        }).join();
    } else {
        Adodc view;
        view.setSession(&session);
        view.setRecordSource(u"teacher"_qs);
        QVERIFY(view.refresh());
        seen = view.recordset()->recordCount();
    }
    QCOMPARE(seen, 1);

    // The file has the new key: the old password opens it nowhere any more.
    QVERIFY(session.hasKey(kNew));
    // The session's own checks, tryPassword on the bare file, a plain Database::open and a fresh
    // session must all agree on which key the file now has.
    QVERIFY(!session.hasKey(defaultDatabasePassword()));
    QVERIFY(session.acceptsPassword(kNew));
    QVERIFY(!session.acceptsPassword(defaultDatabasePassword()));
    QVERIFY(BookSession::tryPassword(book.paths().database(), kNew));
    QVERIFY(!BookSession::tryPassword(book.paths().database(), defaultDatabasePassword()));
    QVERIFY(!Database::open(book.paths().database(), defaultDatabasePassword()));
    BookSession oldKey(book.paths(), defaultDatabasePassword());
    QVERIFY(!oldKey.open());
}

void TestBookSession::emptyNewPasswordChangesNothing()
{
    TestBook book;
    BookSession session(book.paths(), defaultDatabasePassword());
    QVERIFY(session.open());
    const void* handle = session.writer()->handle();
    // An empty new password is refused; the unchanged handle shows that the writer was not closed
    // or reopened either.
    QVERIFY(!session.changeKey(QString()));
    QVERIFY(session.hasKey(defaultDatabasePassword()));
    QCOMPARE(session.writer()->handle(), handle);
    QVERIFY(Database::open(book.paths().database(), defaultDatabasePassword()));
}

void TestBookSession::releasedForAnOperation_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("the book replaced") << true;
    QTest::newRow("the operation failed") << false;
}

// A restore's shape: the session lets the file go, another book under another key takes its place, and the
// session opens again with that key; when the operation fails, with the key it had.
void TestBookSession::releasedForAnOperation()
{
    QFETCH(bool, succeeds);
    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"原来的"_qs}});
    QTemporaryDir otherDir;
    const AppPaths other(otherDir.path());
    // The replacement book is made under kNew, so it opens only if the session takes that key
    // afterwards.
    QVERIFY(bootstrapStorage(other, kNew));
    {
        // Scoped so this connection is closed before the file is copied over the book.
        Result<Database> db = Database::open(other.database(), kNew);
        QVERIFY(db);
        QVERIFY(db->exec(u"INSERT INTO teacher (姓名) VALUES ('换来的')"_qs));
    }
    BookSession session(book.paths(), defaultDatabasePassword());
    QVERIFY(session.open());
    bool released = false;
    const Status done = session.withBookReleased(
        [&]() -> Status {
            // Recorded inside the operation, while the session is let go, and checked once
            // withBookReleased returns.
            released = !session.isOpen() && !session.writer();
            if (!succeeds)
                return Status::error(Status::Code::DatabaseBusy);
            // The old file is removed first because QFile::copy does not overwrite an existing
            // destination.
            if (!QFile::remove(book.paths().database()) || !QFile::copy(other.database(), book.paths().database()))
                return Status::error(Status::Code::CannotCopy);
            return Status::ok();
        },
        kNew);
    QVERIFY(released);
    QCOMPARE(done.isOk(), succeeds);
    QVERIFY(session.isOpen());
    // The session holds kNew only in the row where the book was replaced.
    QCOMPARE(session.hasKey(kNew), succeeds);
    Result<Statement> name = session.writer()->prepare(u"SELECT 姓名 FROM teacher"_qs);
    QVERIFY(name && name->step().value());
    // The one row read back names which book the session reopened.
    QCOMPARE(name->column(0).toString(), succeeds ? u"换来的"_qs : u"原来的"_qs);
    QVERIFY(session.openConnection());
}

void TestBookSession::closeGivesUpKeyAndLock()
{
    TestBook book;
    // The lock is taken before the session and moved into it, so the session owns it from then on.
    auto lock = std::make_unique<BookLock>(book.folder());
    QVERIFY(lock->isTaken());
    BookSession session(book.paths(), defaultDatabasePassword(), std::move(lock));
    QVERIFY(session.open());
    QVERIFY(session.holdsKey());
    QVERIFY(session.lock());
    // While the session holds the lock, any other lock on the same folder reports HeldElsewhere.
    QCOMPARE(BookLock(book.folder()).outcome(), BookLock::Outcome::HeldElsewhere);

    session.close();
    QVERIFY(!session.holdsKey());
    QVERIFY(!session.hasKey(defaultDatabasePassword()));
    QVERIFY(!session.isOpen());
    QVERIFY(!session.writer());
    QVERIFY(!session.lock());
    // Nothing opens the book through it any more, on any thread, nor opens it again.
    QVERIFY(!session.openConnection());
    QVERIFY(!session.openWithBookKey(book.paths().database(), Database::Mode::OpenExisting));
    // Starts true, so the check passes only if the thread actually ran and recorded a refused
    // open.
    bool openedOnThread = true;
    std::thread([&] { openedOnThread = session.openConnection().isOk(); }).join();
    QVERIFY(!openedOnThread);
    QVERIFY(!session.open());
    QVERIFY(!session.changeKey(kNew));
    // After close the lock has been given up, so a new lock can take the folder.
    QVERIFY(BookLock(book.folder()).isTaken());
    // The book itself is as it was.
    QVERIFY(Database::open(book.paths().database(), defaultDatabasePassword()));
}

void TestBookSession::wrongPasswordIsRefused()
{
    TestBook book;
    // The wrong password is given at construction; open() is where it is refused.
    BookSession session(book.paths(), u"不是这个"_qs);
    const Status opened = session.open();
    QVERIFY(!opened);
    QVERIFY2(opened.code() == Status::Code::KeyRefused, qPrintable(opened.toString()));
    // The refusal names the database file as the path involved.
    QCOMPARE(opened.details().path, book.paths().database());
    QVERIFY(!session.isOpen());
    QVERIFY(!session.openConnection());
    Adodc view;
    view.setSession(&session);
    view.setRecordSource(u"teacher"_qs);
    // A view on a session that failed to open cannot refresh either.
    QVERIFY(!view.refresh());
    QVERIFY(!session.acceptsPassword(u"不是这个"_qs));
    // acceptsPassword checks against the file, not against the password the session was built
    // with: the default is accepted although this session never opened.
    QVERIFY(session.acceptsPassword(defaultDatabasePassword()));
    QVERIFY(!session.acceptsPassword(QString()));
    // A refused password changes nothing in the file.
    QVERIFY(Database::open(book.paths().database(), defaultDatabasePassword()));
}

QTEST_GUILESS_MAIN(TestBookSession)
#include "tst_booksession.moc"
