/*
 * Holds the sentences of the edit cycle. Each one that takes a cause adds text::describe of that
 * Status, so causes read as they do everywhere else.
 */
#include "gui/text/EditMessages.h"
#include "gui/text/Messages.h"

namespace mb::text {

QString saveChangesQuestion()
{
    return QStringLiteral("是否保存对当前记录的修改？");
}

QString photoNotSaved(const Status& cause)
{
    // Unlike the others, the cause goes on its own line under the sentence.
    return QStringLiteral("照片没有保存，原来的照片保持不变。\n%1").arg(text::describe(cause));
}

QString recordNotSaved(const Status& cause)
{
    return QStringLiteral("记录没有保存：%1").arg(text::describe(cause));
}

QString cannotOpenRecords(const Status& cause)
{
    return QStringLiteral("无法打开数据库：%1").arg(text::describe(cause));
}

QString cannotRereadAllRecords(const Status& cause)
{
    return QStringLiteral("无法重新读取全部记录：%1").arg(text::describe(cause));
}

QString recordNoLongerThere()
{
    return QStringLiteral("这条记录已经不在了");
}

QString directoryNotUpdated(const Status& cause)
{
    return QStringLiteral("通讯录没有更新：%1").arg(text::describe(cause));
}

} // namespace mb::text
