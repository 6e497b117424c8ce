// The one-program-per-book lock in the book's folder, and the name a later start reaches the first one under.
#include "core/storage/BookLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

class TestBookLock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneHolderPerFolder();
    void missingFolderIsReported();
    void activationNameFollowsTheFolder_data();
    void activationNameFollowsTheFolder();

private:
    QTemporaryDir m_runtime;
};

void TestBookLock::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestBookLock::oneHolderPerFolder()
{
    QTemporaryDir book;
    QTemporaryDir other;
    {
        const BookLock first(book.path());
        QVERIFY(first.isTaken());
        QVERIFY(QFile::exists(book.filePath(BookLock::fileName())));
        // Even spelled another way, the same folder is the same book.
        const BookLock second(book.path() + u"/."_qs);
        QCOMPARE(second.outcome(), BookLock::Outcome::HeldElsewhere);
        QVERIFY(second.failure().isOk());
        QCOMPARE(second.activationName(), first.activationName());
        const BookLock elsewhere(other.path());
        QVERIFY(elsewhere.isTaken());
        QVERIFY(elsewhere.activationName() != first.activationName());
    }
    // Given back when the program ends.
    QVERIFY(!QFile::exists(book.filePath(BookLock::fileName())));
    QVERIFY(BookLock(book.path()).isTaken());
}

void TestBookLock::missingFolderIsReported()
{
    QTemporaryDir root;
    const QString missing = root.filePath(u"gone"_qs);
    const BookLock lock(missing);
    QCOMPARE(lock.outcome(), BookLock::Outcome::Failed);
    QVERIFY2(!lock.failure().isOk() && lock.failure().details().path == missing, qPrintable(lock.failure().toString()));
}

void TestBookLock::activationNameFollowsTheFolder_data()
{
    QTest::addColumn<QString>("spelling"); // relative to a temporary root holding book/ and a link to it
    QTest::addColumn<bool>("sameBook");
    QTest::newRow("the folder") << u"book"_qs << true;
    QTest::newRow("trailing slash") << u"book/"_qs << true;
    QTest::newRow("through ..") << u"other/../book"_qs << true;
    QTest::newRow("through a link") << u"link"_qs << true;
    QTest::newRow("another folder") << u"other"_qs << false;
    QTest::newRow("a folder inside") << u"book/inner"_qs << false;
}

void TestBookLock::activationNameFollowsTheFolder()
{
    QFETCH(QString, spelling);
    QFETCH(bool, sameBook);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(u"book/inner"_qs) && QDir(root.path()).mkpath(u"other"_qs));
    QVERIFY(QFile::link(root.filePath(u"book"_qs), root.filePath(u"link"_qs)));
    const QString book = activationName(root.filePath(u"book"_qs));
    const QString name = activationName(root.path() + u'/' + spelling);
    QCOMPARE(name == book, sameBook);
    // In the user's own runtime folder, where nobody else can make or reach a socket, and short enough for one.
    QCOMPARE(QFileInfo(name).path(), m_runtime.path());
    QVERIFY(name.toUtf8().size() < 100);
}

QTEST_GUILESS_MAIN(TestBookLock)
#include "tst_booklock.moc"
