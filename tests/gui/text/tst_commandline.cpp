// The program's command line as read before anything starts, and what it answers.
#include "core/common/CommandLine.h"
#include "gui/text/CommandLineText.h"

#include <QRegularExpression>
#include <QTest>

using namespace mb;
using Request = CommandLine::Request;

// Registers CommandLine::Request so the data rows can compare the kind of request that was read.
Q_DECLARE_METATYPE(mb::CommandLine::Request)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void argumentsAreRead_data();
    void argumentsAreRead();
    void aPageFileIsRead_data();
    void aPageFileIsRead();
    void helpListsEveryAcceptedOption();
    void answersGoToTheirStreamWithTheirStatus_data();
    void answersGoToTheirStreamWithTheirStatus();
};

// The rows show these rules. A Qt option such as -platform consumes the next argument even when it
// looks like an option. Between help and version, the first one given wins. A missing value or an
// unknown option outranks help. The program's own options need two dashes and their short forms
// need one. "refused" holds the argument that was rejected.
void TestCommandLine::argumentsAreRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("refused");

    QTest::newRow("none") << QStringList{} << Request::Start << QString();
    QTest::newRow("--help") << QStringList{u"--help"_qs} << Request::Help << QString();
    QTest::newRow("-h") << QStringList{u"-h"_qs} << Request::Help << QString();
    QTest::newRow("--version") << QStringList{u"--version"_qs} << Request::Version << QString();
    QTest::newRow("first of two answered") << QStringList{u"--version"_qs, u"--help"_qs} << Request::Version << QString();
    QTest::newRow("after a Qt option") << QStringList{u"-reverse"_qs, u"-h"_qs} << Request::Help << QString();
    QTest::newRow("Qt option with its value") << QStringList{u"-platform"_qs, u"offscreen"_qs} << Request::Start << QString();
    QTest::newRow("Qt option, two dashes") << QStringList{u"--style"_qs, u"Fusion"_qs, u"--reverse"_qs} << Request::Start
                                           << QString();
    QTest::newRow("a value is not an option") << QStringList{u"-platform"_qs, u"--help"_qs} << Request::Start << QString();
    QTest::newRow("value missing") << QStringList{u"-display"_qs} << Request::MissingValue << u"-display"_qs;
    QTest::newRow("value missing after help") << QStringList{u"--help"_qs, u"-platform"_qs} << Request::MissingValue
                                              << u"-platform"_qs;
    QTest::newRow("unknown") << QStringList{u"--bogus"_qs} << Request::UnknownOption << u"--bogus"_qs;
    QTest::newRow("unknown wins over help") << QStringList{u"--help"_qs, u"-x"_qs} << Request::UnknownOption << u"-x"_qs;
    QTest::newRow("own option with one dash") << QStringList{u"-version"_qs} << Request::UnknownOption << u"-version"_qs;
    QTest::newRow("short option with two dashes") << QStringList{u"--h"_qs} << Request::UnknownOption << u"--h"_qs;
    QTest::newRow("a value glued on") << QStringList{u"--help=yes"_qs} << Request::UnknownOption << u"--help=yes"_qs;
    QTest::newRow("bare dashes") << QStringList{u"--"_qs} << Request::UnknownOption << u"--"_qs;
    QTest::newRow("a file") << QStringList{u"gm.mdb"_qs} << Request::UnexpectedArgument << u"gm.mdb"_qs;
    QTest::newRow("a lone dash") << QStringList{u"-"_qs} << Request::UnexpectedArgument << u"-"_qs;
    QTest::newRow("a file after help") << QStringList{u"--help"_qs, u"同学录"_qs} << Request::UnexpectedArgument
                                       << u"同学录"_qs;
}

void TestCommandLine::argumentsAreRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(Request, request);
    QFETCH(QString, refused);
    // The list holds only the arguments, without the program name, as the "none" row with an empty
    // list shows.
    const CommandLine read = readCommandLine(arguments);
    QCOMPARE(read.request, request);
    QCOMPARE(read.argument, refused);
}

// A single argument ending in .mbpage, in any letter case, becomes the page file. A second page
// file, a bare ".mbpage", or an unknown option makes the line refused.
void TestCommandLine::aPageFileIsRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("pageFile"); // the file to fill in; empty: none
    QTest::addColumn<QString>("refused");
    QTest::newRow("one page file") << QStringList{u"张三.mbpage"_qs} << Request::Start << u"张三.mbpage"_qs << QString();
    QTest::newRow("a path, the ending in capitals")
        << QStringList{u"/tmp/班级/李四.MBPAGE"_qs} << Request::Start << u"/tmp/班级/李四.MBPAGE"_qs << QString();
    QTest::newRow("two page files") << QStringList{u"a.mbpage"_qs, u"b.mbpage"_qs} << Request::UnexpectedArgument
                                    << QString() << u"b.mbpage"_qs;
    QTest::newRow("a Qt option and a page file")
        << QStringList{u"-platform"_qs, u"offscreen"_qs, u"a.mbpage"_qs} << Request::Start << u"a.mbpage"_qs << QString();
    QTest::newRow("a page file and a Qt option")
        << QStringList{u"a.mbpage"_qs, u"-style"_qs, u"Fusion"_qs} << Request::Start << u"a.mbpage"_qs << QString();
    QTest::newRow("help and a page file") << QStringList{u"--help"_qs, u"a.mbpage"_qs} << Request::Help << u"a.mbpage"_qs
                                          << QString();
    QTest::newRow("only the ending") << QStringList{u".mbpage"_qs} << Request::UnexpectedArgument << QString()
                                     << u".mbpage"_qs;
    QTest::newRow("a page file and an unknown option")
        << QStringList{u"a.mbpage"_qs, u"--bogus"_qs} << Request::UnknownOption << QString() << u"--bogus"_qs;
}

void TestCommandLine::aPageFileIsRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(Request, request);
    QFETCH(QString, pageFile);
    QFETCH(QString, refused);
    const CommandLine read = readCommandLine(arguments);
    QCOMPARE(read.request, request);
    QCOMPARE(read.argument, refused);
    // The page file is compared only when the request was accepted; for refused lines these rows
    // make no claim about it.
    if (request == Request::Start || request == Request::Help)
        QCOMPARE(read.pageFile, pageFile);
}

void TestCommandLine::helpListsEveryAcceptedOption()
{
    const QString help = text::commandLineHelp();
    const QStringList lines = help.split(QLatin1Char('\n'));
    // Requiring more than two options keeps the loop from passing when the list is empty.
    QVERIFY(commandLineOptions().size() > 2);
    for (const CommandLineOption& option : commandLineOptions()) {
        // Qt options are spelled with one dash and the program's own options with two.
        const QString spelled = (option.qtOption ? u"-"_qs : u"--"_qs) + option.name;
        // One line of the help names it, with what it does after it.
        const QRegularExpression line(u"^ +(-\\w, )?"_qs + QRegularExpression::escape(spelled) +
                                      u"( \\S+)?\\s{2,}\\S"_qs);
        const auto listed = std::count_if(lines.cbegin(), lines.cend(),
                                          [&](const QString& l) { return line.match(l).hasMatch(); });
        // Exactly one line must match, which rules out both an option left out of the help and one
        // listed twice.
        QVERIFY2(listed == 1, qPrintable(spelled + u" is listed "_qs + QString::number(listed) + u" times"_qs));
        // What the help lists is accepted, with a value where it takes one, in every spelling it shows.
        QStringList given{spelled};
        if (!option.shortName.isEmpty())
            given << u"-"_qs + option.shortName;
        for (const QString& form : std::as_const(given)) {
            QStringList arguments{form};
            // A placeholder value is added for options that take one, so that the check is not
            // answered with MissingValue.
            if (option.takesValue)
                arguments << u"x"_qs;
            const Request read = readCommandLine(arguments).request;
            QVERIFY2(read == Request::Start || read == Request::Help || read == Request::Version, qPrintable(form));
        }
    }
    // What the program reads besides its options, and where it keeps the book.
    QVERIFY(help.contains(u"MEMORYBOOK_DB_PASSWORD"_qs));
    QVERIFY(help.contains(u"~/.local/share/memorybook"_qs));
    QVERIFY(help.startsWith(u"用法：memorybook"_qs));
    // The page file it opens, in the form the command line takes.
    const auto fileLine = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(u".mbpage"_qs); });
    QVERIFY(fileLine != lines.cend());
    // The example is the first space-separated word of the help line mentioning .mbpage, and it
    // must read back unchanged as the page file.
    const QString example = fileLine->trimmed().section(u' ', 0, 0);
    QCOMPARE(readCommandLine({example}).pageFile, example);
}

void TestCommandLine::answersGoToTheirStreamWithTheirStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");     // what stdout holds, or a part of it
    QTest::addColumn<QString>("err");     // likewise for stderr; empty: nothing at all

    // The version answer is the program name, a space, the project version from the build, and a
    // newline.
    const QString version = u"memorybook "_qs + QStringLiteral(MEMORYBOOK_PROJECT_VERSION) + u'\n';
    QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << text::commandLineHelp() << QString();
    QTest::newRow("version") << QStringList{u"--version"_qs} << 0 << version << QString();
    QTest::newRow("unknown") << QStringList{u"--bogus"_qs} << 2 << QString() << u"--bogus"_qs;
    QTest::newRow("value missing") << QStringList{u"-platform"_qs} << 2 << QString() << u"-platform"_qs;
    QTest::newRow("a file") << QStringList{u"a.mdb"_qs} << 2 << QString() << u"a.mdb"_qs;
}

void TestCommandLine::answersGoToTheirStreamWithTheirStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const text::CommandLineAnswer answer = text::answerCommandLine(readCommandLine(arguments));
    QCOMPARE(answer.exitCode, exitCode);
    // An accepted request writes only to out and leaves err empty. A refused one writes only to
    // err, names the argument, points to the help command, and ends with a newline.
    if (exitCode == 0) {
        QCOMPARE(answer.out, out);
        QVERIFY(answer.err.isEmpty());
    } else {
        QVERIFY(answer.out.isEmpty());
        // It names what it refused and where to look.
        QVERIFY2(answer.err.contains(err) && answer.err.contains(u"memorybook --help"_qs), qPrintable(answer.err));
        QVERIFY(answer.err.endsWith(u'\n'));
    }
    // A start answers nothing.
    const text::CommandLineAnswer start = text::answerCommandLine(readCommandLine({}));
    QCOMPARE(start.exitCode, 0);
    QVERIFY(start.out.isEmpty() && start.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
