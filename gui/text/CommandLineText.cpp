/*
 * Builds the program's command-line texts. The help is made from commandLineOptions(), split into
 * the program's own options and Qt's. answerCommandLine turns each parsed request into an exit
 * code plus text for stdout or stderr, using commandLineHelp and versionLine for its output.
 */
#include "gui/text/CommandLineText.h"

#include "core/common/Version.h"

#include <QStringList>

#include <algorithm>

namespace mb::text {

namespace {

// What an option does and the name of its value, for the help.
struct OptionHelp {
    QString valueName;
    QString text;
};

// Looks an option up by its long name. A name not listed here gets empty help, so its line shows
// only the spelled option.
OptionHelp optionHelp(const CommandLineOption& option)
{
    const QString& name = option.name;
    if (name == u"help")
        return {{}, QStringLiteral("显示这段说明后退出")};
    if (name == u"version")
        return {{}, QStringLiteral("显示版本号后退出")};
    if (name == u"platform")
        return {QStringLiteral("名称"), QStringLiteral("使用的图形平台插件，例如 xcb、wayland、offscreen")};
    if (name == u"platformtheme")
        return {QStringLiteral("名称"), QStringLiteral("使用的平台主题")};
    if (name == u"platformpluginpath")
        return {QStringLiteral("文件夹"), QStringLiteral("另外查找平台插件的文件夹")};
    if (name == u"plugin")
        return {QStringLiteral("名称"), QStringLiteral("另外加载的输入插件")};
    if (name == u"display")
        return {QStringLiteral("显示"), QStringLiteral("使用的 X 显示，例如 :0")};
    if (name == u"qwindowgeometry")
        return {QStringLiteral("几何"), QStringLiteral("主窗口的大小和位置，例如 1024x768+0+0")};
    if (name == u"qwindowtitle")
        return {QStringLiteral("标题"), QStringLiteral("主窗口的标题")};
    if (name == u"qwindowicon")
        return {QStringLiteral("文件"), QStringLiteral("主窗口的图标")};
    if (name == u"style")
        return {QStringLiteral("样式"), QStringLiteral("界面样式，例如 Fusion")};
    if (name == u"stylesheet")
        return {QStringLiteral("文件"), QStringLiteral("界面使用的 Qt 样式表文件")};
    if (name == u"reverse")
        return {{}, QStringLiteral("界面从右向左排列")};
    return {};
}

QString optionLine(const CommandLineOption& option)
{
    const OptionHelp help = optionHelp(option);
    // Qt options are spelled with one dash and the program's own with two.
    QString spelled = QLatin1String(option.qtOption ? "-" : "--") + option.name;
    // Long options line up after the short ones ("-h, --help" above "    --version").
    if (!option.shortName.isEmpty())
        spelled = QLatin1Char('-') + option.shortName + QLatin1String(", ") + spelled;
    else if (!option.qtOption)
        spelled = QLatin1String("    ") + spelled;
    if (!help.valueName.isEmpty())
        spelled += QLatin1Char(' ') + help.valueName;
    // Two columns; the Chinese value names are two columns wide each.
    const qsizetype width = spelled.size() + (help.valueName.isEmpty() ? 0 : help.valueName.size());
    // The help text starts at column 30. "-h, --help" (10 wide) gets 18 spaces; a spelled option
    // 26 or more wide still gets at least 2.
    return QLatin1String("  ") + spelled + QString(std::max<qsizetype>(2, 28 - width), QLatin1Char(' ')) + help.text;
}

} // namespace

QString versionLine() { return QLatin1String("memorybook ") + programVersion(); }

QString commandLineHelp()
{
    QStringList own;
    QStringList qt;
    // Options keep the order commandLineOptions() gives; only the split into the two groups
    // changes it.
    for (const CommandLineOption& option : commandLineOptions())
        (option.qtOption ? qt : own) << optionLine(option);
    return QStringList{
        QStringLiteral("用法：memorybook [选项] [同学页文件]"),
        QStringLiteral("同学录：编辑班级的毕业纪念册。不带文件时打开同学录的主窗口。"),
        QString(),
        QStringLiteral("文件参数："),
        QStringLiteral("  名字.mbpage                 只打开这个同学页：输入页码后填写自己的一页，不打开纪念册"),
        QString(),
        QStringLiteral("选项："),
        own.join(QLatin1Char('\n')),
        QString(),
        QStringLiteral("Qt 的选项（也可以写成两个短横线）："),
        qt.join(QLatin1Char('\n')),
        QString(),
        QStringLiteral("环境变量："),
        QStringLiteral("  MEMORYBOOK_DB_PASSWORD      数据库的密码（不设时使用默认密码）"),
        QString(),
        QStringLiteral("文件："),
        QStringLiteral("  ~/.local/share/memorybook"),
        QStringLiteral("      纪念册的数据文件夹（从可写的程序文件夹运行时就在程序旁边）"),
        QStringLiteral("  ~/.config/memorybook/memorybook.ini"),
        QStringLiteral("      用户的设置"),
        QStringLiteral("  /usr/share/memorybook/gmhelp.chm"),
        QStringLiteral("      用户手册（菜单“帮助 → 用户手册”）"),
    }.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Help and version end with exit code 0 and print to stdout; every refusal ends with exit code 2
// and prints its reason plus the --help hint to stderr.
CommandLineAnswer answerCommandLine(const CommandLine& command)
{
    const QString hint = QStringLiteral("用“memorybook --help”查看可用的选项。\n");
    switch (command.request) {
    case CommandLine::Request::Start:
        return {};
    case CommandLine::Request::Help:
        return {0, commandLineHelp(), {}};
    case CommandLine::Request::Version:
        return {0, versionLine() + QLatin1Char('\n'), {}};
    case CommandLine::Request::UnknownOption:
        return {2, {}, QStringLiteral("memorybook：没有这个选项：%1\n").arg(command.argument) + hint};
    case CommandLine::Request::MissingValue:
        return {2, {}, QStringLiteral("memorybook：选项 %1 后面要有一个值。\n").arg(command.argument) + hint};
    case CommandLine::Request::UnexpectedArgument:
        return {2, {}, QStringLiteral("memorybook：不认识的参数：%1（同学录只打开一个同学页文件 *.mbpage）\n").arg(command.argument) + hint};
    }
    // Reached only by a request value the switch does not name; it is treated like a start.
    return {};
}

} // namespace mb::text
