/*
 * Builds the Chinese texts shown while exporting the web book: fixed titles and prompts, a
 * question before replacing an earlier export, the failure line, and the result message.
 * webExported fills in the counts and the total size, lists the items that were left out, and ends
 * by asking whether to open the book in a browser.
 */
#include "gui/text/WebMessages.h"

#include "gui/text/Messages.h"

#include <QDir>
#include <QLocale>

namespace mb::text {

QString webTitle() { return QStringLiteral("导出网页纪念册"); }

QString webFolderQuestion() { return QStringLiteral("网页纪念册放到哪个文件夹里"); }

QString webProgress() { return QStringLiteral("正在导出网页纪念册…"); }

QString replaceWebBook(const QString& folder)
{
    // toNativeSeparators shows the folder the way the platform writes paths, e.g. with backslashes
    // on Windows.
    return QStringLiteral("%1 里已有一本导出的网页纪念册。\n用这次导出的替换它吗？").arg(QDir::toNativeSeparators(folder));
}

QString webNotExported(const Status& why) { return QStringLiteral("网页纪念册没有导出：%1").arg(describe(why)); }

QString webExported(const web::WebExportDone& done)
{
    // The size is formatted with one decimal in the Chinese locale; the traditional format counts
    // in steps of 1024.
    QString said = QStringLiteral("网页纪念册已导出到：\n%1\n共 %2 人，%3 张照片，%4 个语音和视频留言，%5。")
                       .arg(QDir::toNativeSeparators(done.folder))
                       .arg(done.people)
                       .arg(done.photos)
                       .arg(done.media)
                       .arg(QLocale(QLocale::Chinese).formattedDataSize(done.bytes, 1, QLocale::DataSizeTraditionalFormat));
    if (!done.skipped.isEmpty()) {
        said += QStringLiteral("\n\n没有放进去的（%1 项）：").arg(done.skipped.size());
        // The first few say enough; the rest is counted.
        constexpr int kListed = 10;
        for (int i = 0; i < done.skipped.size() && i < kListed; ++i) {
            const web::WebSkipped& s = done.skipped[i];
            // Any kind other than Photo or Voice is reported as a video message.
            const QString what = s.kind == web::WebSkipped::Kind::Photo   ? QStringLiteral("照片")
                                 : s.kind == web::WebSkipped::Kind::Voice ? QStringLiteral("语音留言")
                                                                          : QStringLiteral("视频留言");
            said += QStringLiteral("\n· %1的%2：%3").arg(s.owner, what, describe(s.reason));
        }
        // Example: 13 skipped items list the first ten, then add a line counting the remaining 3.
        if (done.skipped.size() > kListed)
            said += QStringLiteral("\n……还有 %1 项").arg(done.skipped.size() - kListed);
    }
    return said + QStringLiteral("\n\n现在用浏览器打开看看吗？");
}

} // namespace mb::text
