#include "FakeExchangeServices.h"
#include "FakePrompt.h"
#include "TestBook.h"
#include "TestFiles.h"

#include "core/exchange/BookKey.h"

#include <QTest>

using namespace mb;

namespace {

const QString kOwn = QStringLiteral("我的密码");

bool opensWith(const TestBook& book, const QString& password)
{
    return Database::open(book.paths().database(), password).isOk();
}

// No box ever shows a password.
bool showsNoPassword(const FakePrompt& prompt, const QStringList& passwords)
{
    for (const FakePrompt::Shown& s : prompt.shown) {
        for (const QString& p : passwords) {
            if (!p.isEmpty() && s.text.contains(p))
                return false;
        }
    }
    return true;
}

} // namespace

class TestBookKey : public QObject {
    Q_OBJECT
private slots:
    void changingThePassword_data();
    void changingThePassword();
    void connectionsAfterTheChangeUseTheNewKey();
    void startUp_data();
    void startUp();
    void checkingTheBook();
};

void TestBookKey::changingThePassword_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("release");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("says"); // part of the one message shown; empty: none
    const QString d = defaultDatabasePassword();
    QTest::newRow("cancel at the current password") << QStringList{} << true << false << QString();
    QTest::newRow("wrong current password") << QStringList{u"猜的"_qs} << true << false << u"现在的密码不对"_qs;
    QTest::newRow("cancel at the new password") << QStringList{d} << true << false << QString();
    QTest::newRow("empty new password") << QStringList{d, QString()} << true << false << u"不能是空的"_qs;
    QTest::newRow("cancel at the repetition") << QStringList{d, kOwn} << true << false << QString();
    QTest::newRow("new passwords differ") << QStringList{d, kOwn, kOwn + u"!"_qs} << true << false << u"不一样"_qs;
    QTest::newRow("same as now") << QStringList{d, d, d} << true << false << u"一样"_qs;
    QTest::newRow("views cannot be closed") << QStringList{d, kOwn, kOwn} << false << false << u"关闭所有记录窗口"_qs;
    QTest::newRow("changed") << QStringList{d, kOwn, kOwn} << true << true << u"密码已经改好"_qs;
}

void TestBookKey::changingThePassword()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, release);
    QFETCH(bool, changed);
    QFETCH(QString, says);
    TestBook book;
    book.insert(u"class"_qs, {{u"姓名"_qs, u"张三"_qs}});
    FakePrompt prompt;
    FakePasswordEntry entry;
    for (const QString& a : answers)
        entry.answers.enqueue(a);
    int released = 0;
    const std::optional<QString> result = changePasswordCommand(prompt, entry, book.paths().database(), [&] {
        ++released;
        return release;
    });
    QCOMPARE(result.has_value(), changed);
    QCOMPARE(opensWith(book, kOwn), changed);
    QCOMPARE(opensWith(book, defaultDatabasePassword()), !changed);
    if (changed)
        QCOMPARE(*result, kOwn);
    QCOMPARE(released, answers.size() == 3 && answers[1] == answers[2] && answers[1] != answers[0] ? 1 : 0);
    QCOMPARE(prompt.messages().size(), says.isEmpty() ? 0 : 1);
    if (!says.isEmpty())
        QVERIFY2(prompt.messages().first().text.contains(says), qPrintable(prompt.messages().first().text));
    QVERIFY(showsNoPassword(prompt, answers));
    // The records are there under whichever key the book has now.
    Result<Database> db = Database::open(book.paths().database(), changed ? kOwn : defaultDatabasePassword());
    QVERIFY(db.isOk());
    Result<Statement> name = db->prepare(u"SELECT \"姓名\" FROM class"_qs);
    QVERIFY(name.isOk() && name->step().value());
    QCOMPARE(name->column(0).toString(), u"张三"_qs);
}

void TestBookKey::connectionsAfterTheChangeUseTheNewKey()
{
    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
    Adodc view;
    view.setPassword(defaultDatabasePassword());
    book.openAdodc(view, u"teacher"_qs);
    QVERIFY(view.isConnected());
    FakePrompt prompt;
    FakePasswordEntry entry;
    entry.answers << defaultDatabasePassword() << kOwn << kOwn;
    const std::optional<QString> next = changePasswordCommand(prompt, entry, book.paths().database(), [&] {
        view.close();
        return true;
    });
    QVERIFY(next.has_value());
    // The view opens again with what the command gave, and only with that.
    QVERIFY(!view.refresh().isOk());
    view.setPassword(*next);
    QVERIFY(view.refresh().isOk());
    QCOMPARE(view.recordset()->value(0).value().toString(), u"王老师"_qs);
}

void TestBookKey::startUp_data()
{
    QTest::addColumn<QString>("bookKey");    // empty: the book is not made yet
    QTest::addColumn<QString>("initial");    // what the environment or the default gave
    QTest::addColumn<QString>("damage");     // "", "cut", "plain"
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("opensWith");  // empty: the program ends
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("says");
    const QString d = defaultDatabasePassword();
    QTest::newRow("default key, no question") << d << d << QString() << QStringList{} << d << 0 << QString();
    QTest::newRow("book not made yet") << QString() << d << QString() << QStringList{} << d << 0 << QString();
    QTest::newRow("own key from the environment") << kOwn << kOwn << QString() << QStringList{} << kOwn << 0 << QString();
    QTest::newRow("own key typed") << kOwn << d << QString() << QStringList{kOwn} << kOwn << 1 << QString();
    QTest::newRow("typed right the third time") << kOwn << d << QString() << QStringList{u"a"_qs, QString(), kOwn} << kOwn << 3 << QString();
    QTest::newRow("three wrong tries") << kOwn << d << QString() << QStringList{u"a"_qs, u"b"_qs, u"c"_qs} << QString() << 3
                                       << u"3 次都不对"_qs;
    QTest::newRow("cancelled") << kOwn << d << QString() << QStringList{} << QString() << 1 << u"没有输入密码"_qs;
    QTest::newRow("file cut short") << d << d << u"cut"_qs << QStringList{} << d << 0 << u"已损坏"_qs;
    QTest::newRow("not encrypted") << d << d << u"plain"_qs << QStringList{} << d << 0 << u"没有加密"_qs;
}

void TestBookKey::startUp()
{
    QFETCH(QString, bookKey);
    QFETCH(QString, initial);
    QFETCH(QString, damage);
    QFETCH(QStringList, answers);
    QFETCH(QString, opensWith);
    QFETCH(int, questions);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    if (!bookKey.isEmpty()) {
        QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
        if (bookKey != defaultDatabasePassword())
            QVERIFY(changeBookKey(paths.database(), defaultDatabasePassword(), bookKey).isOk());
    }
    if (damage == u"cut"_qs)
        QVERIFY(QFile::resize(paths.database(), 8192 + 100));
    if (damage == u"plain"_qs)
        writeFile(paths.database(), QByteArray("SQLite format 3\0", 16) + QByteArray(8192 * 2 - 16, '\0'));
    FakePrompt prompt;
    FakePasswordEntry entry;
    for (const QString& a : answers)
        entry.answers.enqueue(a);
    const std::optional<QString> got = startupPassword(paths, initial, entry, prompt);
    QCOMPARE(got.value_or(QString()), opensWith);
    QCOMPARE(entry.asked.size(), questions);
    if (questions > 1)
        QVERIFY(entry.asked[1].contains(u"还可以试 2 次"_qs));
    QCOMPARE(prompt.messages().size(), says.isEmpty() ? 0 : 1);
    if (!says.isEmpty()) {
        QVERIFY2(prompt.messages().first().text.contains(says), qPrintable(prompt.messages().first().text));
        if ((opensWith.isEmpty() && questions == 3) || !damage.isEmpty())
            QVERIFY(prompt.messages().first().text.contains(u"恢复"_qs));
    }
    QVERIFY(showsNoPassword(prompt, answers + QStringList{kOwn}));
}

void TestBookKey::checkingTheBook()
{
    TestBook book;
    for (int i = 0; i < 300; ++i)
        book.insert(u"class"_qs, {{u"姓名"_qs, u"同学%1"_qs.arg(i)}, {u"同学赠言"_qs, QString(200, QLatin1Char('x'))}});
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}, {u"语音留言"_qs, u"hello.wav"_qs}});

    BookCheck missingVoice = checkBook(book.paths(), defaultDatabasePassword());
    QCOMPARE(missingVoice.verdict, BookCheck::Verdict::Problems);
    QCOMPARE(missingVoice.findings.size(), 1);
    QVERIFY(missingVoice.findings.first().contains(u"王老师 的语音留言“hello.wav”"_qs));
    QCOMPARE(missingVoice.classmates, 300);

    writeFile(book.paths().musicFolder(), u"hello.wav"_qs, "RIFF");
    const BookCheck sound = checkBook(book.paths(), defaultDatabasePassword());
    QCOMPARE(sound.verdict, BookCheck::Verdict::Sound);
    const QString report = describeBookCheck(sound);
    QVERIFY2(report.contains(u"数据完好"_qs) && report.contains(u"老师 1 位，同学 300 位，校园一角 0 处"_qs), qPrintable(report));
    QVERIFY(report.contains(u"加密校验码"_qs));

    const BookCheck wrongKey = checkBook(book.paths(), u"别的"_qs);
    QCOMPARE(wrongKey.verdict, BookCheck::Verdict::CannotOpen);
    QVERIFY(describeBookCheck(wrongKey).contains(u"密码不对"_qs));
    QVERIFY(describeBookCheck(wrongKey).contains(u"恢复"_qs));

    // A page in the middle of the records overwritten: its code no longer fits.
    QFile file(book.paths().database());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() > 8192 * 6);
    QVERIFY(file.seek(8192 * 4 + 100));
    QVERIFY(file.write(QByteArray(64, 'Z')) == 64);
    file.close();
    const BookCheck damaged = checkBook(book.paths(), defaultDatabasePassword());
    QCOMPARE(damaged.verdict, BookCheck::Verdict::Problems);
    const QString damageReport = describeBookCheck(damaged);
    QVERIFY2(damageReport.contains(u"检查发现了问题"_qs) && damageReport.contains(u"恢复"_qs), qPrintable(damageReport));
}

QTEST_GUILESS_MAIN(TestBookKey)
#include "tst_bookkey.moc"
