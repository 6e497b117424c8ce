/*
 * Reads the arguments in one pass against a fixed table of options. findOption() matches an
 * argument to a table entry by its name and number of dashes. readCommandLine() walks the list: it
 * takes one page file, skips the values of options that take them, and returns at the first
 * refused argument. The table is built once and returned by reference, so pointers into it stay
 * valid.
 */
#include "core/common/CommandLine.h"

namespace mb {

const QList<CommandLineOption>& commandLineOptions()
{
    static const QList<CommandLineOption> options{
        {QStringLiteral("help"), QStringLiteral("h"), false, false},
        {QStringLiteral("version"), {}, false, false},
        // QApplication's own, as it reads them (one dash or two, the value as the next argument).
        {QStringLiteral("platform"), {}, true, true},
        {QStringLiteral("platformtheme"), {}, true, true},
        {QStringLiteral("platformpluginpath"), {}, true, true},
        {QStringLiteral("plugin"), {}, true, true},
        {QStringLiteral("display"), {}, true, true},
        {QStringLiteral("qwindowgeometry"), {}, true, true},
        {QStringLiteral("qwindowtitle"), {}, true, true},
        {QStringLiteral("qwindowicon"), {}, true, true},
        {QStringLiteral("style"), {}, true, true},
        {QStringLiteral("stylesheet"), {}, true, true},
        {QStringLiteral("reverse"), {}, false, true},
    };
    return options;
}

namespace {

const CommandLineOption* findOption(const QString& argument)
{
    const bool twoDashes = argument.startsWith(QLatin1String("--"));
    // The name is what follows the dashes: "--help" gives "help", "-h" gives "h", "-style" gives
    // "style".
    const QString name = argument.mid(twoDashes ? 2 : 1);
    for (const CommandLineOption& option : commandLineOptions()) {
        // The program's own long options take two dashes, as usual; Qt reads its own with one or two.
        if (name == option.name && (twoDashes || option.qtOption))
            return &option;
        // Short names match only after one dash, so "--h" is unknown.
        if (!twoDashes && !option.shortName.isEmpty() && name == option.shortName)
            return &option;
    }
    return nullptr;
}

} // namespace

bool isPageFileArgument(const QString& argument)
{
    // The argument must be longer than the seven characters of the ending, so a bare ".mbpage" is
    // not taken.
    return argument.size() > 7 && argument.endsWith(QLatin1String(".mbpage"), Qt::CaseInsensitive);
}

CommandLine readCommandLine(const QStringList& arguments)
{
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Only the first page file is taken. A second one fails this test and is refused as
        // unexpected by the next check.
        if (!argument.startsWith(QLatin1Char('-')) && isPageFileArgument(argument) && result.pageFile.isEmpty()) {
            result.pageFile = argument;
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
            return {CommandLine::Request::UnexpectedArgument, argument, {}};
        const CommandLineOption* option = findOption(argument);
        if (!option)
            return {CommandLine::Request::UnknownOption, argument, {}};
        if (option->takesValue) {
            // The value is the next argument whatever it looks like, even one starting with a
            // dash; it is skipped, not read.
            if (i + 1 >= arguments.size())
                return {CommandLine::Request::MissingValue, argument, {}};
            ++i;
        } else if (result.request == CommandLine::Request::Start && !option->qtOption) {
            result.request = option->name == u"help" ? CommandLine::Request::Help : CommandLine::Request::Version;
        }
    }
    return result;
}

} // namespace mb
