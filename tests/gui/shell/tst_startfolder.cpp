// The start from a program folder that holds a book the user cannot write: asked, copied whole, never over a book.
#include "FakePrompt.h"
#include "SmallBook.h"
#include "TestFiles.h"

#include "core/common/Settings.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "gui/shell/StartFolder.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mb;
// Registers Prompt::Answer so that the data rows can carry the user's reply to the question.
Q_DECLARE_METATYPE(mb::Prompt::Answer)

using Answer = Prompt::Answer;

class TestStartFolder : public QObject {
    Q_OBJECT
private slots:
    void bookBesideTheProgram_data();
    void bookBesideTheProgram();
};

// Each row is one combination of whether the program folder is writable, whether the user already
// has a book, and whether the user folder is blocked, together with the reply given. For example,
// "the copy fails" has an unwritable program folder, no user book, a file at home and the reply
// Yes: no folder opens, the exit code is 1, and one message is shown.
void TestStartFolder::bookBesideTheProgram_data()
{
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<bool>("userHasBook");
    QTest::addColumn<bool>("userFolderBlocked"); // a file stands where the user's data folder's parent should be
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("opens");          // "program", "user"; empty: the program ends
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");           // part of the message after the question; empty: none
    QTest::newRow("writable: no question") << true << false << false << Answer::Yes << u"program"_qs << 0 << QString();
    QTest::newRow("copied") << false << false << false << Answer::Yes << u"user"_qs << 0 << u"已经复制到"_qs;
    QTest::newRow("not copied: the user's own data folder")
        << false << false << false << Answer::No << u"user"_qs << 0 << QString();
    QTest::newRow("cancelled") << false << false << false << Answer::Cancel << QString() << 0 << QString();
    QTest::newRow("the copy fails") << false << false << true << Answer::Yes << QString() << 1 << u"无法把同学录复制到"_qs;
    QTest::newRow("the user's own book opened") << false << true << false << Answer::Yes << u"user"_qs << 0 << QString();
    QTest::newRow("the user's own book refused") << false << true << false << Answer::No << QString() << 0 << QString();
}

void TestStartFolder::bookBesideTheProgram()
{
    QFETCH(bool, programWritable);
    QFETCH(bool, userHasBook);
    QFETCH(bool, userFolderBlocked);
    QFETCH(Answer, answer);
    QFETCH(QString, opens);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    // Both the program folder and the user folder live under one temporary root, which is deleted
    // when the test ends.
    QTemporaryDir root;
    const QString program = root.filePath(u"program"_qs);
    const QString user = root.filePath(u"home/memorybook"_qs);
    QVERIFY(makeSmallBook(program, u"程老师"_qs));
    if (userHasBook)
        QVERIFY(makeSmallBook(user, u"余老师"_qs));
    // A plain file named home makes it impossible to create home/memorybook, which is what forces
    // the copy to fail.
    if (userFolderBlocked)
        QVERIFY(writeBytes(root.filePath(u"home"_qs), "a file, not a folder"));
    const QMap<QString, QByteArray> programBefore = filesUnder(program);
    const QMap<QString, QByteArray> userBefore = filesUnder(user);

    FakePrompt prompt;
    prompt.answers.enqueue(answer);
    // The writability check reports only the program folder as unwritable, and only when the row
    // says so; every other folder counts as writable.
    const Installation installation(program, [&](const QString& folder) { return folder != program || programWritable; });
    const StartFolder start = chooseBookFolder(installation, prompt, user);

    // An empty "opens" means no folder was chosen; otherwise it selects between the program path
    // and the user path.
    QCOMPARE(start.folder.value_or(QString()), opens.isEmpty() ? QString() : opens == u"program"_qs ? program : user);
    QCOMPARE(start.exitCode, exitCode);
    // The question is asked only when the program folder cannot be written, and then exactly once.
    QCOMPARE(prompt.questions().size(), programWritable ? 0 : 1);
    if (!programWritable) {
        // The question names both places, and offers what fits: a copy, or the user's own book.
        const QString question = prompt.questions().first().text;
        QVERIFY2(question.contains(QDir::toNativeSeparators(program)) && question.contains(QDir::toNativeSeparators(user)),
                 qPrintable(question));
        // When the user already has a book, the question says so and offers no cancel; otherwise
        // it offers cancel.
        QCOMPARE(question.contains(u"已经有一本同学录"_qs), userHasBook);
        QCOMPARE(question.contains(u"取消"_qs), !userHasBook);
    }
    QCOMPARE(prompt.messages().size(), says.isEmpty() ? 0 : 1);
    if (!says.isEmpty())
        QVERIFY2(prompt.messages().first().text.contains(says), qPrintable(prompt.messages().first().text));

    QVERIFY(filesUnder(program) == programBefore); // the book beside the program is never changed
    // Only the "copied" row meets all four conditions. There the user folder must end up byte for
    // byte equal to the program folder; in every other row it must be unchanged.
    const bool copied = !programWritable && !userHasBook && answer == Answer::Yes && !userFolderBlocked;
    if (copied)
        QVERIFY(filesUnder(user) == programBefore);
    else
        QVERIFY(filesUnder(user) == userBefore);
}

QTEST_MAIN(TestStartFolder)
#include "tst_startfolder.moc"
