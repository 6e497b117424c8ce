/*
 * Builds the sentences the program shows while inviting classmates, filling in a class page and
 * gathering returned pages. Messages that carry a Status hand it to describe from Messages.h, so
 * the cause's own sentence appears inside them. Folders and paths are shown with native
 * separators; where only the file matters, just its name is shown. The invitation list is produced
 * as a complete HTML page, meant to be saved and printed.
 */
#include "gui/text/PageMessages.h"

#include "gui/text/Messages.h"

#include <QDir>
#include <QFileInfo>

namespace mb::text {

QString inviteTitle() { return QStringLiteral("邀请同学填写"); }
QString fillTitle() { return QStringLiteral("填写同学页"); }
QString gatherTitle() { return QStringLiteral("收集同学的页"); }

// One short label per page state, for display in a list. The trailing empty return covers a value
// outside the listed enumerators.
QString pageState(pages::PageState state)
{
    switch (state) {
    case pages::PageState::New:
        return QStringLiteral("新");
    case pages::PageState::Changed:
        return QStringLiteral("已修改");
    case pages::PageState::Unchanged:
        return QStringLiteral("未修改");
    case pages::PageState::Conflict:
        return QStringLiteral("冲突");
    case pages::PageState::Refused:
        return QStringLiteral("拒收");
    }
    return {};
}

// A refused page shows the sentence for its refusal status instead of a count. A conflicting page
// counts the changes flagged as conflicts; for example, 5 changes with 2 flagged gives "改了 5 项，其中
// 2 项同学录里也改过".
QString pageNote(const pages::PlannedPage& page)
{
    switch (page.state) {
    case pages::PageState::Refused:
        return describe(page.refusal);
    case pages::PageState::New:
        return QStringLiteral("收取后成为新同学");
    case pages::PageState::Unchanged:
        return QStringLiteral("没有要收取的内容");
    case pages::PageState::Changed:
        return QStringLiteral("改了 %1 项").arg(page.changes.size());
    case pages::PageState::Conflict: {
        int conflicts = 0;
        for (const pages::FieldChange& c : page.changes)
            conflicts += c.conflict ? 1 : 0;
        return QStringLiteral("改了 %1 项，其中 %2 项同学录里也改过").arg(page.changes.size()).arg(conflicts);
    }
    }
    return {};
}

QString noOneInvited() { return QStringLiteral("请至少勾选一位同学，或者添加一个要发空白页的名字。"); }
QString noInviteFolder() { return QStringLiteral("请选择存放同学页文件的文件夹。"); }

// %1 takes the folder and %2 the count. The text reminds the user that each page's code exists
// only in this list.
QString invitationsWritten(int count, const QString& folder)
{
    return QStringLiteral("已在 %1 写出 %2 个同学页文件。\n请把每个文件连同它的页码交给那位同学；页码只在这份名单里。")
        .arg(QDir::toNativeSeparators(folder))
        .arg(count);
}

QString invitationsNotWritten(const Status& why) { return describe(why); }

// Each invitation becomes one table row holding the name, the code and only the file's name, all
// HTML-escaped so that characters such as < or & cannot break the markup. The rows then fill the
// template's single %1. An empty list yields a table with only its header row.
QString invitationListHtml(const QList<pages::Invitation>& invitations)
{
    QString rows;
    for (const pages::Invitation& i : invitations) {
        rows += QStringLiteral("<tr><td>%1</td><td class=\"code\">%2</td><td>%3</td></tr>\n")
                    .arg(i.name.toHtmlEscaped(), i.code.toHtmlEscaped(), QFileInfo(i.file).fileName().toHtmlEscaped());
    }
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>同学页邀请名单</title>\n"
               "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
               "td,th{border:1px solid #444;padding:4px 12px;text-align:left}"
               ".code{font-family:monospace;font-size:120%;letter-spacing:2px}</style>\n</head>\n<body>\n"
               "<h1>同学页邀请名单</h1>\n<p>每位同学用自己的页码打开自己的同学页文件。</p>\n"
               "<table>\n<tr><th>姓名</th><th>页码</th><th>文件</th></tr>\n%1</table>\n</body>\n</html>\n")
        .arg(rows);
}

QString invitationListSaved(const QString& path)
{
    return QStringLiteral("邀请名单已保存到 %1，可以用浏览器打开并打印。").arg(QDir::toNativeSeparators(path));
}

// Asked before the list window closes unsaved, because the codes cannot be recovered afterwards.
QString invitationListNotKept()
{
    return QStringLiteral("邀请名单还没有保存。页码只在这份名单里，关闭后就找不回来了，只能重新邀请。\n仍要关闭吗？");
}

QString invitationListNotSaved(const QString& path, const QString& why)
{
    return QStringLiteral("无法保存邀请名单 %1：%2").arg(QDir::toNativeSeparators(path), why);
}

// Shows only the file name; the expected form of the code is stated in the text.
QString codeQuestion(const QString& file)
{
    return QStringLiteral("请输入同学页“%1”的页码（8 个字母或数字）：").arg(QFileInfo(file).fileName());
}

// The status sentence followed by a request to enter the code again.
QString codeRefused(const Status& why) { return describe(why) + QStringLiteral("。请再输入一次。"); }
QString pageNotOpened(const Status& why) { return QStringLiteral("无法打开同学页：%1").arg(describe(why)); }

QString pageSaved(const QString& file)
{
    return QStringLiteral("已保存。请把文件 %1 交还给收集纪念册的同学。").arg(QDir::toNativeSeparators(file));
}

QString pageNotSaved(const Status& why) { return QStringLiteral("同学页没有保存：%1").arg(describe(why)); }

QString mediaNotTaken(const QString& name)
{
    return QStringLiteral("“%1”不是同学录收取的留言文件（请选择筛选中列出的文件类型）。").arg(name);
}

QString photoNotShown(const QString& file)
{
    return QStringLiteral("无法显示这个文件：\n%1").arg(QFileInfo(file).fileName());
}

QString noPagesInFolder(const QString& folder)
{
    return QStringLiteral("文件夹 %1 里没有同学页文件（*.mbpage）。").arg(QDir::toNativeSeparators(folder));
}

QString pagesWaiting(int count) { return QStringLiteral("%1 页同学的页等待收集").arg(count); }

QString pagesWaitingIn(const QString& folder)
{
    return QStringLiteral("在 %1 里，点这里收集").arg(QDir::toNativeSeparators(folder));
}

QString gatheringNotPlanned(const Status& why) { return QStringLiteral("无法读取同学页：%1").arg(describe(why)); }
QString nothingChosen() { return QStringLiteral("没有选中要收取的页或内容。"); }

// Both the new-classmate clause and the backup line are left out when empty. For example, 3 pages,
// 12 fields, 2 added and a backup at a path ending in b.mbbak give "收取了 3 页，共 12 项内容，新同学 2 人。"
// followed by a second line naming b.mbbak.
QString gatheringDone(const pages::GatheringDone& done)
{
    QString text = QStringLiteral("收取了 %1 页，共 %2 项内容").arg(done.pages).arg(done.fields);
    if (!done.added.isEmpty())
        text += QStringLiteral("，新同学 %1 人").arg(done.added.size());
    text += QStringLiteral("。");
    if (!done.backup.isEmpty())
        text += QStringLiteral("\n收取前的同学录已备份为 %1").arg(QFileInfo(done.backup).fileName());
    return text;
}

QString gatheringFailed(const Status& why) { return describe(why); }

} // namespace mb::text
