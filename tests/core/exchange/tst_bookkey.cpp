#include "SessionBackups.h"
#include "FakeExchangeServices.h"
#include "FakeFileDialogs.h"
#include "FakePrompt.h"
#include "TestBook.h"
#include "TestFiles.h"

#include "core/exchange/Backup.h"
#include "core/storage/BookSession.h"
#include "core/exchange/BookKey.h"
#include "core/storage/FolderSwap.h"
#include "gui/exchange/PasswordQuestions.h"
#include "gui/text/Messages.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sqlite3.h>

using namespace mb;

namespace {

// A non-ASCII password that differs from the default, used as the book's own key so that opening
// with the default and opening with it give different results.
const QString kOwn = QStringLiteral("我的密码");

// True when the book's database file opens with this password. The tests use it to see which of
// two keys the file holds after a command.
bool opensWith(const TestBook& book, const QString& password)
{
    return Database::open(book.paths().database(), password).isOk();
}

// No box ever shows a password.
bool showsNoPassword(const FakePrompt& prompt, const QStringList& passwords)
{
    for (const FakePrompt::Shown& s : prompt.shown) {
        for (const QString& p : passwords) {
            // Empty passwords are skipped because every text contains the empty string; otherwise
            // a row with a cancelled or empty answer would always fail.
            if (!p.isEmpty() && s.text.contains(p))
                return false;
        }
    }
    return true;
}


// The sqlcipher shell run on the file with the script; what it printed, errors included.
QByteArray runShell(const QString& file, const QByteArray& script)
{
    // When the shell is missing or hangs, a marker text is returned instead of output, so the
    // caller's empty-output or exact-output check fails and prints why.
    const QString shell = QStandardPaths::findExecutable(u"sqlcipher"_qs);
    if (shell.isEmpty())
        return "<no sqlcipher shell>";
    QProcess p;
    p.start(shell, {file});
    p.write(script);
    p.closeWriteChannel();
    // Waits up to 30000 ms; the script is already fully written and the write channel closed, so
    // the shell can reach end of input and exit.
    if (!p.waitForFinished(30000))
        return "<hung>";
    // Standard error is appended so that any error the shell reports makes the output non-empty
    // and shows up in the failure message.
    return p.readAllStandardOutput() + p.readAllStandardError();
}

QByteArray quotedForSql(const QString& text)
{
    // Doubles every single quote inside the text and wraps it in quotes, giving an SQL string
    // literal; for example it's becomes 'it''s'.
    return "'" + text.toUtf8().replace("'", "''") + "'";
}

// The pragmas of the README's recipe for the shell, in its order, with the key set to `password`.
QList<QByteArray> readmeRecipe(const QString& password)
{
    QFile readme(QStringLiteral(MEMORYBOOK_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> pragmas;
    for (const QByteArray& line : readme.readAll().split('\n')) {
        if (!line.startsWith("sqlite> PRAGMA "))
            continue;
        QByteArray pragma = line.mid(int(qstrlen("sqlite> "))).trimmed();
        if (pragma.startsWith("PRAGMA key = "))
            pragma = "PRAGMA key = " + quotedForSql(password) + ";";
        pragmas << pragma;
    }
    return pragmas;
}

// Sets SQLCipher's process-wide defaults on a connection of its own, as another library version would have them, and
// puts the previous ones back when it goes.
class OtherLibraryDefaults {
public:
    OtherLibraryDefaults()
    {
        sqlite3_open(":memory:", &m_db);
        // The present values are read before anything is changed, so the destructor can put back
        // exactly what was there.
        for (const char* name : kNames)
            m_previous << read(name);
        exec("PRAGMA cipher_default_kdf_iter = 256000");
        exec("PRAGMA cipher_default_page_size = 4096");
        exec("PRAGMA cipher_default_use_hmac = OFF");
    }
    ~OtherLibraryDefaults()
    {
        // Restores in the order of kNames, which is the order m_previous was filled in.
        for (int i = 0; i < m_previous.size(); ++i)
            exec(QByteArray("PRAGMA ") + kNames[i] + " = " + m_previous[i]);
        sqlite3_close(m_db);
    }
    // Copying is disabled so that the connection is closed, and the defaults put back, only once.
    OtherLibraryDefaults(const OtherLibraryDefaults&) = delete;
    OtherLibraryDefaults& operator=(const OtherLibraryDefaults&) = delete;

    // kdf_iter, page size, use_hmac as the library now has them.
    QList<QByteArray> current() const
    {
        // Reads each default through the same connection in kNames order; the test compares this
        // list with the values it set.
        QList<QByteArray> values;
        for (const char* name : kNames)
            values << read(name);
        return values;
    }

private:
    // This order fixes the order of m_previous and of current(), which the test compares against
    // the list 256000, 4096, 0.
    static constexpr const char* kNames[] = {"cipher_default_kdf_iter", "cipher_default_page_size",
                                             "cipher_default_use_hmac"};
    void exec(const QByteArray& sql) const { sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr); }
    QByteArray read(const char* name) const
    {
        QByteArray value;
        sqlite3_exec(
            m_db, (QByteArray("PRAGMA ") + name).constData(),
            [](void* out, int, char** values, char**) {
                *static_cast<QByteArray*>(out) = values[0];
                return 0;
            },
            &value, nullptr);
        return value;
    }
    sqlite3* m_db = nullptr;
    QList<QByteArray> m_previous;
};

} // namespace

// Qt Test case; each slot with a _data partner runs once per row that the partner adds.
class TestBookKey : public QObject {
    Q_OBJECT
private slots:
    void changingThePassword_data();
    void changingThePassword();
    void connectionsAfterTheChangeUseTheNewKey();
    void startUp_data();
    void startUp();
    void forgottenPasswordRestoresABackup_data();
    void forgottenPasswordRestoresABackup();
    void checkingTheBook();
    void booksOpenBothWaysWithTheShell_data();
    void booksOpenBothWaysWithTheShell();
    void readmeRecipeStatesEverySetting();
    void booksOpenWhateverTheLibraryDefaults_data();
    void booksOpenWhateverTheLibraryDefaults();
};

void TestBookKey::changingThePassword_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("release");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("says"); // part of the one message shown; empty: none
    // The default password, which every fresh book is keyed with; a row expects a change only when
    // the new password differs from it.
    const QString d = defaultDatabasePassword();
    QTest::newRow("cancel at the current password") << QStringList{} << true << false << QString();
    QTest::newRow("wrong current password") << QStringList{u"猜的"_qs} << true << false << u"现在的密码不对"_qs;
    QTest::newRow("cancel at the new password") << QStringList{d} << true << false << QString();
    QTest::newRow("empty new password") << QStringList{d, QString()} << true << false << u"不能是空的"_qs;
    QTest::newRow("cancel at the repetition") << QStringList{d, kOwn} << true << false << QString();
    QTest::newRow("new passwords differ") << QStringList{d, kOwn, kOwn + u"!"_qs} << true << false << u"不一样"_qs;
    QTest::newRow("same as now") << QStringList{d, d, d} << true << false << u"一样"_qs;
    QTest::newRow("views cannot be closed") << QStringList{d, kOwn, kOwn} << false << false << u"关闭所有记录窗口"_qs;
    // Only this row gets through every step: the current password is right, the two new ones
    // match, differ from the current one, and the views close.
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
    BookSession session(book.paths(), defaultDatabasePassword());
    // The callback is the step that closes the open views; it counts its calls and returns the
    // row's release value, so a false value makes the command stop before it rekeys.
    const std::optional<QString> result = changePasswordCommand(prompt, entry, session, [&] {
        ++released;
        return release;
    });
    QCOMPARE(result.has_value(), changed);
    // The session, the file and the returned value must all agree: either all have the new key, or
    // the old key still works and nothing is returned.
    QCOMPARE(session.hasKey(kOwn), changed);
    QCOMPARE(opensWith(book, kOwn), changed);
    QCOMPARE(opensWith(book, defaultDatabasePassword()), !changed);
    if (changed)
        QCOMPARE(*result, kOwn);
    // The views are released only after all three answers pass; with {d, kOwn, kOwn} that gives 1,
    // while {d, d, d} gives 0 because the new password equals the current one.
    QCOMPARE(released, answers.size() == 3 && answers[1] == answers[2] && answers[1] != answers[0] ? 1 : 0);
    QCOMPARE(prompt.messages().size(), says.isEmpty() ? 0 : 1);
    if (!says.isEmpty())
        QVERIFY2(prompt.messages().first().text.contains(says), qPrintable(prompt.messages().first().text));
    // Checks every answer typed, right or wrong, against every box shown.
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
    BookSession session(book.paths(), defaultDatabasePassword());
    // The session is opened, and the view connected, before the change so that the test covers
    // live connections made under the old key.
    QVERIFY(session.open().isOk());
    Adodc view;
    view.setSession(&session);
    view.setRecordSource(u"teacher"_qs);
    QVERIFY(view.refresh().isOk());
    QVERIFY(view.isConnected());
    FakePrompt prompt;
    FakePasswordEntry entry;
    entry.answers << defaultDatabasePassword() << kOwn << kOwn;
    // The release step closes the view, as the program's own views would be closed before the file
    // is rekeyed.
    const std::optional<QString> next = changePasswordCommand(prompt, entry, session, [&] {
        view.close();
        return true;
    });
    QVERIFY(next.has_value());
    // The view opens again through the session, which holds the new key; the file opens with that key only.
    QVERIFY(view.refresh().isOk());
    QCOMPARE(view.recordset()->value(0).value().toString(), u"王老师"_qs);
    // tryPassword with the old key must now fail, which shows the file itself was rekeyed and not
    // only the session's stored key.
    QVERIFY(!BookSession::tryPassword(book.paths().database(), defaultDatabasePassword()));
    QVERIFY(BookSession::tryPassword(book.paths().database(), *next).isOk());
    // A view on the session needs no password: the session has the new key.
    Adodc sessionView;
    sessionView.setSession(&session);
    sessionView.setRecordSource(u"teacher"_qs);
    QVERIFY(sessionView.refresh().isOk());
    QCOMPARE(sessionView.recordset()->value(0).value().toString(), u"王老师"_qs);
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
    // An empty bookKey leaves the folder without a database; otherwise the book is made with the
    // default key and then rekeyed when another key is wanted.
    if (!bookKey.isEmpty()) {
        QVERIFY(bootstrapStorage(paths, defaultDatabasePassword()).isOk());
        if (bookKey != defaultDatabasePassword()) {
            BookSession session(paths, defaultDatabasePassword());
            QVERIFY(changeBookKey(session, bookKey).isOk());
        }
    }
    if (damage == u"cut"_qs)
        QVERIFY(QFile::resize(paths.database(), 8192 + 100));
    if (damage == u"plain"_qs)
        writeFile(paths.database(), QByteArray("SQLite format 3\0", 16) + QByteArray(8192 * 2 - 16, '\0'));
    FakePrompt prompt;
    FakePasswordEntry entry;
    for (const QString& a : answers)
        entry.answers.enqueue(a);
    FakeFileDialogs dialogs;
    // initial is the password start-up tries first; the fakes supply the typed answers, the file
    // dialogs and the message boxes.
    const std::optional<QString> got = startupPassword(paths, initial, entry, dialogs, prompt);
    QCOMPARE(got.value_or(QString()), opensWith);
    QCOMPARE(entry.asked.size(), questions);
    if (questions > 1)
        QVERIFY(entry.asked[1].contains(u"还可以试 2 次"_qs));
    QCOMPARE(prompt.messages().size(), says.isEmpty() ? 0 : 1);
    if (!says.isEmpty()) {
        QVERIFY2(prompt.messages().first().text.contains(says), qPrintable(prompt.messages().first().text));
        // When the program ends after three wrong tries, or the file is damaged, the one message
        // must also point the user to restoring.
        if ((opensWith.isEmpty() && questions == 3) || !damage.isEmpty())
            QVERIFY(prompt.messages().first().text.contains(u"恢复"_qs));
    }
    // kOwn is included even when it was never typed, so a start-up that shows the environment's
    // key also fails.
    QVERIFY(showsNoPassword(prompt, answers + QStringList{kOwn}));
}

void TestBookKey::forgottenPasswordRestoresABackup_data()
{
    QTest::addColumn<QStringList>("answers"); // the password boxes' answers in order; kOtherChoice: 从备份恢复…
    QTest::addColumn<QString>("file");        // the file chosen: "backup", "cut", "book"; empty: cancelled
    QTest::addColumn<bool>("confirmed");      // the answer to the restore question
    QTest::addColumn<QString>("startsWith");  // what the start gives; empty: the program ends
    QTest::addColumn<int>("startQuestions");  // password questions at start, restores not counted as tries
    QTest::addColumn<QString>("says");        // part of the one warning or error shown; empty: none
    // Choosing this entry in a password box stands for picking restore-from-backup instead of
    // typing a password; each choice opens one file dialog.
    const QString other = FakePasswordEntry::kOtherChoice;
    const QString backupKey = u"毕业那年"_qs;
    // Row columns: answers, file chosen, restore confirmed, password returned, start-up questions,
    // warning text.
    QTest::newRow("restored after a wrong password")
        << QStringList{u"猜的"_qs, other, backupKey} << u"backup"_qs << true << backupKey << 2 << QString();
    QTest::newRow("file choice cancelled") << QStringList{other, kOwn} << QString() << true << kOwn << 2 << QString();
    QTest::newRow("backup password refused")
        << QStringList{other, u"不对"_qs, kOwn} << u"backup"_qs << true << kOwn << 2 << u"做备份时的密码不同"_qs;
    QTest::newRow("backup password not given, then the start cancelled")
        << QStringList{other} << u"backup"_qs << true << QString() << 2 << QString();
    QTest::newRow("restore not confirmed")
        << QStringList{other, backupKey, kOwn} << u"backup"_qs << false << kOwn << 2 << QString();
    QTest::newRow("backup cut short") << QStringList{other, kOwn} << u"cut"_qs << true << kOwn << 2 << u"不是完整的"_qs;
    QTest::newRow("the book chosen instead of a backup")
        << QStringList{other, kOwn, kOwn} << u"book"_qs << true << kOwn << 2 << u"不是同学录的备份文件"_qs;
    QTest::newRow("three wrong tries around a cancelled restore")
        << QStringList{u"a"_qs, other, u"b"_qs, u"c"_qs} << QString() << true << QString() << 4 << u"从备份恢复…"_qs;
}

void TestBookKey::forgottenPasswordRestoresABackup()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, file);
    QFETCH(bool, confirmed);
    QFETCH(QString, startsWith);
    QFETCH(int, startQuestions);
    QFETCH(QString, says);
    const QString backupKey = u"毕业那年"_qs;

    // The backup: another password than the book's, another classmate and another voice message.
    TestBook source;
    source.insert(u"class"_qs, {{u"姓名"_qs, u"备份里的同学"_qs}});
    // A 5000-byte body makes the backup's voice file clearly differ from the book's own, so the
    // test can tell which music folder survived.
    const QByteArray backupVoice = QByteArray("RIFF backup voice ") + QByteArray(5000, '\x7f');
    writeFile(source.paths().musicFolder(), u"hello.wav"_qs, backupVoice);
    {
        BookSession session(source.paths(), defaultDatabasePassword());
        QVERIFY(changeBookKey(session, backupKey).isOk());
    }
    QTemporaryDir backups;
    const QString backup = backups.path() + u"/同学录备份.mbk"_qs;
    QVERIFY(backupOf(source.paths(), backupKey, backup).isOk());
    const QString cut = backups.path() + u"/cut.mbk"_qs;
    QVERIFY(QFile::copy(backup, cut));
    // Cutting 100 bytes off a copy of the good backup gives an incomplete backup file.
    QVERIFY(QFile::resize(cut, QFileInfo(cut).size() - 100));

    // The book, whose password is forgotten.
    TestBook book;
    book.insert(u"class"_qs, {{u"姓名"_qs, u"张三"_qs}});
    const QByteArray ownVoice("RIFF own voice");
    writeFile(book.paths().musicFolder(), u"own.wav"_qs, ownVoice);
    {
        BookSession session(book.paths(), defaultDatabasePassword());
        QVERIFY(changeBookKey(session, kOwn).isOk());
    }

    FakePrompt prompt;
    // Exactly one answer is queued for the restore question; when the question is never asked it
    // is simply not used.
    prompt.answers.enqueue(confirmed ? Prompt::Answer::Yes : Prompt::Answer::No);
    FakePasswordEntry entry;
    for (const QString& a : answers)
        entry.answers.enqueue(a);
    FakeFileDialogs dialogs;
    if (file == u"backup"_qs)
        dialogs.files.enqueue(backup);
    else if (file == u"cut"_qs)
        dialogs.files.enqueue(cut);
    else if (file == u"book"_qs)
        dialogs.files.enqueue(book.paths().database());

    // The default password is wrong for this book, whose key is kOwn, so start-up must ask.
    const std::optional<QString> got = startupPassword(book.paths(), defaultDatabasePassword(), entry, dialogs, prompt);
    QCOMPARE(got.value_or(QString()), startsWith);

    // Every question at start offers the way out; the backup's password is asked apart from them.
    QCOMPARE(entry.otherChoices.size(), startQuestions);
    for (const QString& choice : std::as_const(entry.otherChoices))
        QCOMPARE(choice, u"从备份恢复…"_qs);
    // Every restore choice must lead to one file request, and each request must filter for backup
    // files.
    QCOMPARE(dialogs.requests.size(), int(answers.count(FakePasswordEntry::kOtherChoice)));
    for (const FakeFileDialogs::Request& r : std::as_const(dialogs.requests))
        QVERIFY(r.filter.contains(u"*.mbk"_qs));

    // The success note shown after a restore is an information message, so only the other icons
    // count as warnings.
    QList<FakePrompt::Shown> warnings;
    for (const FakePrompt::Shown& shown : prompt.messages()) {
        if (shown.icon != Prompt::Icon::Information)
            warnings << shown;
    }
    QCOMPARE(warnings.size(), says.isEmpty() ? 0 : 1);
    if (!says.isEmpty())
        QVERIFY2(warnings.first().text.contains(says), qPrintable(warnings.first().text));
    QVERIFY(showsNoPassword(prompt, answers + QStringList{backupKey, kOwn}));

    const bool restored = startsWith == backupKey;
    // The restore question was asked only once the backup had been opened.
    QCOMPARE(prompt.questions().size(), restored || !confirmed ? 1 : 0);
    if (restored) {
        QVERIFY(prompt.questions().first().text.contains(u"确定要恢复吗"_qs));
        QCOMPARE(prompt.messages().size(), 1);
        QVERIFY(prompt.messages().first().text.contains(u"已从备份恢复"_qs));
    }
    // The book holds the backup's data under the backup's password, or is untouched.
    QCOMPARE(opensWith(book, backupKey), restored);
    QCOMPARE(opensWith(book, kOwn), !restored);
    Result<Database> db = Database::open(book.paths().database(), restored ? backupKey : kOwn);
    QVERIFY(db.isOk());
    Result<Statement> names = db->prepare(u"SELECT \"姓名\" FROM class"_qs);
    QVERIFY(names.isOk() && names->step().value());
    QCOMPARE(names->column(0).toString(), restored ? u"备份里的同学"_qs : u"张三"_qs);
    // The restored book holds the backup's one classmate only; the book's own record does not
    // remain beside it.
    QVERIFY(!names->step().value());
    const QDir music(book.paths().musicFolder());
    // The whole music folder is swapped: after a restore only the backup's file is there,
    // otherwise only the book's own.
    QCOMPARE(music.entryList(QDir::Files), QStringList{restored ? u"hello.wav"_qs : u"own.wav"_qs});
    QCOMPARE(readBytes(music.filePath(music.entryList(QDir::Files).first())), restored ? backupVoice : ownVoice);
    // No half-made restore is left beside the book.
    QCOMPARE(QDir(book.folder()).entryList({kSwapFolderPrefix + u"*"_qs}, QDir::AllEntries | QDir::Hidden), QStringList{});
}

void TestBookKey::checkingTheBook()
{
    TestBook book;
    // 300 classmates with 200-character notes make the file span several pages, so a middle page
    // can be damaged later.
    for (int i = 0; i < 300; ++i)
        book.insert(u"class"_qs, {{u"姓名"_qs, u"同学%1"_qs.arg(i)}, {u"同学赠言"_qs, QString(200, QLatin1Char('x'))}});
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}, {u"语音留言"_qs, u"hello.wav"_qs}});

    // The teacher's record names a voice file that is not in the music folder yet, so the check
    // reports one missing media file.
    BookCheck missingVoice = checkBook(BookSession(book.paths(), defaultDatabasePassword()));
    QCOMPARE(missingVoice.verdict, BookCheck::Verdict::Problems);
    QCOMPARE(missingVoice.findings.size(), 1);
    QCOMPARE(missingVoice.findings.first().code(), Status::Code::MediaFilesMissing);
    QCOMPARE(missingVoice.findings.first().details().number, 1);
    QVERIFY(text::describe(missingVoice.findings.first()).contains(u"王老师 的语音留言“hello.wav”"_qs));
    QCOMPARE(missingVoice.classmates, 300);

    // With the named file present, the same book checks as sound.
    writeFile(book.paths().musicFolder(), u"hello.wav"_qs, "RIFF");
    const BookCheck sound = checkBook(BookSession(book.paths(), defaultDatabasePassword()));
    QCOMPARE(sound.verdict, BookCheck::Verdict::Sound);
    const QString report = text::describeBookCheck(sound);
    QVERIFY2(report.contains(u"数据完好"_qs) && report.contains(u"老师 1 位，同学 300 位，校园一角 0 处"_qs), qPrintable(report));
    QVERIFY(report.contains(u"加密校验码"_qs));

    const BookCheck wrongKey = checkBook(BookSession(book.paths(), u"别的"_qs));
    QCOMPARE(wrongKey.verdict, BookCheck::Verdict::CannotOpen);
    QVERIFY(text::describeBookCheck(wrongKey).contains(u"密码不对"_qs));
    QVERIFY(text::describeBookCheck(wrongKey).contains(u"恢复"_qs));

    // A page in the middle of the records overwritten: its code no longer fits.
    QFile file(book.paths().database());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // More than six 8192-byte pages are required so that the write below hits a page in the middle
    // of the file.
    QVERIFY(file.size() > 8192 * 6);
    // Writes 64 bytes into the fifth page (offset 32868), after its start, so the page's stored
    // check no longer matches its contents.
    QVERIFY(file.seek(8192 * 4 + 100));
    QVERIFY(file.write(QByteArray(64, 'Z')) == 64);
    file.close();
    const BookCheck damaged = checkBook(BookSession(book.paths(), defaultDatabasePassword()));
    QCOMPARE(damaged.verdict, BookCheck::Verdict::Problems);
    const QString damageReport = text::describeBookCheck(damaged);
    QVERIFY2(damageReport.contains(u"检查发现了问题"_qs) && damageReport.contains(u"恢复"_qs), qPrintable(damageReport));
}

void TestBookKey::booksOpenBothWaysWithTheShell_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << u"tulwen"_qs;
    QTest::newRow("chinese") << u"毕业快乐 2024"_qs;
    // Longer than SHA-1's block: HMAC hashes such a key first.
    QTest::newRow("long") << (u"长"_qs.repeated(40) + QString(150, u'k'));
    QTest::newRow("quotes") << u"it's \"ours\" ''"_qs;
}

// Both ways between the program and SQLCipher: a book the shell keyed from the password opens in the program with
// that password (SQLCipher derives the key on the open) and with nothing else, and a book the program made opens in
// the shell with the README's recipe.
void TestBookKey::booksOpenBothWaysWithTheShell()
{
    QFETCH(QString, password);
    QVERIFY2(!QStandardPaths::findExecutable(u"sqlcipher"_qs).isEmpty(),
             "the sqlcipher shell comes with the install script");
    QTemporaryDir dir;
    // The shell-made book and the program-made book live in separate subfolders of one temporary
    // folder.
    const AppPaths byShell(dir.filePath(u"shell"_qs));
    QVERIFY(QDir().mkpath(byShell.folder()));
    const QString made = byShell.database();
    // The shell keys a new file from the password, sets 8192-byte pages and stores the row's data
    // tag, which the program reads back below.
    const QByteArray byLibrary = runShell(made, "PRAGMA key = " + quotedForSql(password) +
                                                    ";\nPRAGMA cipher_page_size = 8192;\n"
                                                    "CREATE TABLE t (v TEXT);\nINSERT INTO t VALUES ('" +
                                                    QByteArray(QTest::currentDataTag()) + "');\n");
    // A successful script makes the shell print nothing, so any output is an error.
    QVERIFY2(byLibrary.isEmpty(), byLibrary.constData());

    const BookSession session(byShell, password);
    Result<Database> db = session.openConnection();
    QVERIFY2(db, qPrintable(db.toString()));
    Result<Statement> row = db->prepare(u"SELECT v FROM t"_qs);
    QVERIFY(row && row->step().value());
    QCOMPARE(row->column(0).toString(), QString::fromLatin1(QTest::currentDataTag()));
    // The password alone decides: another one is refused.
    QVERIFY(!BookSession(byShell, password + u'x').openConnection());
    // Both the session path and a direct open must refuse a password that differs only by one
    // added character.
    QVERIFY(!Database::open(made, password + u'x'));

    const AppPaths paths(dir.filePath(u"app"_qs));
    QVERIFY(QDir().mkpath(paths.folder()));
    QVERIFY(bootstrapStorage(paths, password).isOk());
    {
        Result<Database> ours = Database::open(paths.database(), password);
        // The scope closes this connection before the shell opens the same file.
        QVERIFY(ours && ours->exec(u"INSERT INTO teacher (姓名) VALUES ('王老师')"_qs));
    }
    const QList<QByteArray> recipe = readmeRecipe(password);
    QVERIFY(!recipe.isEmpty());
    const QByteArray shown = runShell(paths.database(), recipe.join('\n') + "\nSELECT 姓名 FROM teacher;\n");
    // The shell must print exactly the name and a newline; an error or a wrong key gives other
    // output.
    QVERIFY2(shown == u"王老师\n"_qs.toUtf8(), shown.constData());
}

// Whatever the program states on an open, the README tells the shell's user too, in the same order, key first.
void TestBookKey::readmeRecipeStatesEverySetting()
{
    const QList<QByteArray> recipe = readmeRecipe(u"p"_qs);
    QVERIFY(!recipe.isEmpty());
    QCOMPARE(recipe.first(), QByteArray("PRAGMA key = 'p';"));
    QList<QByteArray> expected;
    for (const QString& statement : cipherSettingsStatements())
        expected << statement.toUtf8() + ';';
    // After the key, the README must list exactly the statements the program issues, each ending
    // in a semicolon, in the program's order.
    QCOMPARE(recipe.mid(1), expected);
}

void TestBookKey::booksOpenWhateverTheLibraryDefaults_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a book opened before") << u"book"_qs;            // opened earlier in this process
    QTest::newRow("a book the shell made") << u"shell book"_qs;
    QTest::newRow("a backup checked") << u"backup"_qs;
    QTest::newRow("a backup restored") << u"restore"_qs;           // attached to the book being made
    QTest::newRow("a new book, in the shell") << u"new book"_qs;
    QTest::newRow("a new password, in the shell") << u"new password"_qs;
}

// A SQLCipher whose defaults are others (as 4.x's are) still opens the books and backups made with these settings,
// and makes books and keys that the README's recipe opens.
void TestBookKey::booksOpenWhateverTheLibraryDefaults()
{
    QFETCH(QString, what);
    TestBook book;
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"张三"_qs}});
    QTemporaryDir out;
    const QString backup = out.filePath(u"book.mbk"_qs);
    // The backup is taken before the second classmate is added, so it holds one classmate while
    // the book holds two.
    QVERIFY(backupOf(book.paths(), defaultDatabasePassword(), backup).isOk());
    book.insert(u"class"_qs, {{u"姓名"_qs, u"备份以后"_qs}});
    const QString byShell = out.filePath(u"shell.db"_qs);
    // The shell runs as a separate process with its usual defaults and uses the README recipe to
    // make a book keyed with kOwn.
    const QByteArray made = runShell(byShell, readmeRecipe(kOwn).join('\n') +
                                                  "\nCREATE TABLE t (v TEXT);\nINSERT INTO t VALUES ('壳');\n");
    QVERIFY2(made.isEmpty(), made.constData());

    // Returns the table's row count, or -1 after a warning when the file does not open or the
    // query fails, so the comparison fails with the reason logged.
    auto count = [](const QString& path, const QString& password, const QString& table) -> qint64 {
        Result<Database> db = Database::open(path, password);
        if (!db) {
            qWarning("%s", qPrintable(db.toString()));
            return -1;
        }
        Result<qint64> n = db->scalar(u"SELECT count(*) FROM "_qs + table);
        return n ? n.value() : -1;
    };
    const QList<QByteArray> simulated{"256000", "4096", "0"};
    // Set only after every book, backup and shell file above is made, so that only the opening, or
    // the making in the last branches, runs under the other defaults.
    OtherLibraryDefaults other;
    QCOMPARE(other.current(), simulated);

    if (what == u"book"_qs) {
        QCOMPARE(count(book.paths().database(), defaultDatabasePassword(), u"class"_qs), 2);
    } else if (what == u"shell book"_qs) {
        QCOMPARE(count(byShell, kOwn, u"t"_qs), 1);
    } else if (what == u"backup"_qs) {
        Result<BackupContents> inspected = inspectBackup(backup, defaultDatabasePassword());
        QVERIFY2(inspected, qPrintable(inspected.toString()));
        QCOMPARE(inspected->classmates, 1);
    } else if (what == u"restore"_qs) {
        // Restoring the one-classmate backup over the two-classmate book brings the count from 2
        // down to 1.
        Result<BackupContents> restored = restoreOver(book.paths(), backup, defaultDatabasePassword(), {});
        QVERIFY2(restored, qPrintable(restored.toString()));
        QCOMPARE(count(book.paths().database(), defaultDatabasePassword(), u"class"_qs), 1);
        // The attach borrowed the defaults and gave them back.
        QCOMPARE(other.current(), simulated);
    } else {
        // Made now; opened by the shell of this library, whose defaults are the usual ones, with the README's recipe.
        QTemporaryDir fresh;
        const AppPaths paths(fresh.path());
        QVERIFY(bootstrapStorage(paths, kOwn).isOk());
        {
            Result<Database> db = Database::open(paths.database(), kOwn);
            QVERIFY2(db, qPrintable(db.toString()));
            QVERIFY(db->exec(u"INSERT INTO teacher (姓名) VALUES ('李老师')"_qs));
        }
        // The key the README recipe is filled with: kOwn, or the new password after a rekey.
        QString password = kOwn;
        if (what == u"new password"_qs) {
            password = u"又一个"_qs;
            BookSession session(paths, kOwn);
            QVERIFY(changeBookKey(session, password).isOk());
        }
        // The file's size must be a whole number of cipher pages for the shell to read it page by
        // page.
        QVERIFY(readBytes(paths.database()).size() % kCipherPageSize == 0);
        const QByteArray shown =
            runShell(paths.database(), readmeRecipe(password).join('\n') + "\nSELECT 姓名 FROM teacher;\n");
        QVERIFY2(shown == u"李老师\n"_qs.toUtf8(), shown.constData());
    }
}

// Runs the tests under a core application, since nothing here needs a window.
QTEST_GUILESS_MAIN(TestBookKey)
#include "tst_bookkey.moc"
