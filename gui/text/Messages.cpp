/*
 * Turns the engine's Status values and the program's reports into the Chinese sentences shown to
 * the user. describe is the centre: it maps each Status::Code to a sentence and fills it from the
 * status's details (path, name, other, reason, number, limit). It also places the sentence for the
 * nested cause inside its own, so a chain of statuses reads as one message. The backup,
 * book-check, password and start-up texts are built from describe, describeBackup, describeIgnored
 * and restoreHint. A wording changed in one of these therefore shows up in every message that uses
 * it.
 */
#include "gui/text/Messages.h"

#include "core/book/BookSource.h"
#include "core/exchange/Backup.h"
#include "core/exchange/BookKey.h"
#include "core/common/Version.h"

#include <QDir>
#include <algorithm>

namespace mb::text {

namespace {

using Code = Status::Code;

// What a section of the printed book reads, as the sentences name it.
QString sectionData(qint64 section)
{
    // The section arrives as the details' number and is cast back to BookSource::Section. A number
    // outside the three named sections gives an empty phrase, so the sentence then reads "无法读取：…"
    // with nothing between.
    switch (BookSource::Section(section)) {
    case BookSource::Section::Teachers:
        return QStringLiteral("老师的资料");
    case BookSource::Section::Classmates:
        return QStringLiteral("同学的资料");
    case BookSource::Section::Campus:
        return QStringLiteral("校园一角的资料");
    }
    return {};
}

QString missingMediaList(const Status& status)
{
    // Each non-empty line of details().name describes one missing file as tab-separated fields,
    // and the first three fill "%1 的%2“%3”" in order. QStringList::value returns an empty string
    // for a field a short line lacks, so such a line still yields a phrase with blanks rather than
    // failing.
    QStringList named;
    const QStringList lines = status.details().name.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // No more than ten files are named. For example, 14 lines give ten phrases joined by 、
    // followed by " 等". The total count in the final message comes from d.number in describe, not
    // from this list.
    const qsizetype shown = std::min<qsizetype>(lines.size(), 10);
    for (qsizetype i = 0; i < shown; ++i) {
        const QStringList parts = lines[i].split(QLatin1Char('\t'));
        named << QStringLiteral("%1 的%2“%3”").arg(parts.value(0), parts.value(1), parts.value(2));
    }
    QString list = named.join(QStringLiteral("、"));
    if (lines.size() > shown)
        list += QStringLiteral(" 等");
    return list;
}

// The engine's sentences name the file after a colon when the status knows it.
QString withPath(const QString& sentence, const Status::Details& d)
{
    // An empty path leaves the sentence alone. A path "/home/a/book.db" turns "数据库文件不可写" into
    // "数据库文件不可写：/home/a/book.db".
    return d.path.isEmpty() ? sentence : QStringLiteral("%1：%2").arg(sentence, d.path);
}

// The converter's own words in brackets after the sentence, when it has any.
QString withReason(const QString& sentence, const Status::Details& d)
{
    // The reason goes in full-width brackets after the sentence. An empty reason adds nothing, so
    // the sentence never ends in empty brackets.
    return d.reason.isEmpty() ? sentence : QStringLiteral("%1（%2）").arg(sentence, d.reason);
}

} // namespace

QString describe(const Status& status)
{
    const Status::Details& d = status.details();
    // The cause is described before the switch, whatever the code, and describe calls itself down
    // the cause chain, so each level's sentence contains all the deeper ones. Codes whose sentence
    // has no place for the cause simply ignore it. With no cause the string is empty, so, for
    // example, RestoreFailed reads just "恢复失败。".
    const QString cause = status.cause() ? describe(*status.cause()) : QString();
    switch (status.code()) {
    case Code::Ok:
        // Ok has no sentence; callers that join texts get an empty string, not a placeholder.
        return {};
    case Code::DatabaseDiskFull:
        return withPath(QStringLiteral("磁盘已满，数据没有保存"), d);
    case Code::DatabaseReadOnly:
        return withPath(QStringLiteral("数据库文件不可写"), d);
    case Code::DatabaseCannotOpen:
        return withPath(QStringLiteral("无法打开数据库文件"), d);
    case Code::KeyRefused:
        return withPath(QStringLiteral("数据库密码错误或数据库文件已损坏"), d);
    case Code::DatabaseDamaged:
        return withPath(QStringLiteral("数据库文件已损坏"), d);
    case Code::DatabaseBusy:
        return withPath(QStringLiteral("数据库正被另一个窗口修改，请稍后再试"), d);
    case Code::DatabaseIoError:
        return withPath(QStringLiteral("读写数据库文件时出错"), d);
    case Code::OutOfMemory:
        return withPath(QStringLiteral("内存不足"), d);
    case Code::DatabaseEngine:
        // The engine's own reason is preferred over its number. Number 11 with no reason gives
        // "数据库错误 11"; the path is then appended by withPath as for the other database codes.
        return withPath(d.reason.isEmpty() ? QStringLiteral("数据库错误 %1").arg(d.number)
                                           : QStringLiteral("数据库错误：%1").arg(d.reason),
                        d);
    case Code::DatabaseMissing:
        return QStringLiteral("数据库文件不存在：%1").arg(d.path);
    case Code::DatabaseIsFolder:
        return QStringLiteral("数据库路径是一个文件夹：%1").arg(d.path);
    case Code::CannotSetKey:
        return QStringLiteral("无法设置数据库密码：%1").arg(d.path);
    case Code::DatabaseTooShort:
        return QStringLiteral("数据库文件已损坏（文件过短）：%1").arg(d.path);
    case Code::DatabaseEmpty:
        return QStringLiteral("数据库文件是空的或已损坏：%1").arg(d.path);
    case Code::DatabaseClosed:
        return QStringLiteral("同学录的数据库已经关闭");
    case Code::NoDatabaseFile:
        return QStringLiteral("没有指定数据库文件");
    case Code::EmptyPassword:
        return QStringLiteral("密码不能是空的");
    case Code::CannotCreateDataFolder:
        return QStringLiteral("无法创建数据文件夹 %1").arg(d.path);
    case Code::DataFolderReadOnly:
        return QStringLiteral("数据文件夹不可写：%1").arg(d.path);
    case Code::CannotCreateLock:
        return QStringLiteral("无法在 %1 中建立锁文件").arg(d.path);
    case Code::LockFolderReadOnly:
        return QStringLiteral("无法在 %1 中建立锁文件：没有写入权限").arg(d.path);
    case Code::FlagFileCannotOpen:
        return QStringLiteral("无法打开或创建标志文件 %1：%2").arg(d.path, d.reason);
    case Code::FlagFileCannotWrite:
        return QStringLiteral("无法写入标志文件 %1：%2").arg(d.path, d.reason);
    case Code::FolderBlockedByFile:
        return QStringLiteral("无法创建文件夹 %1：已有同名文件").arg(d.path);
    case Code::CannotCreateFolder:
        return QStringLiteral("无法创建文件夹 %1：文件夹不可写或磁盘已满").arg(d.path);
    case Code::CannotRename:
        return QStringLiteral("无法把 %1 改名为 %2").arg(d.path, d.other);
    case Code::CannotCreateDatabase:
        return QStringLiteral("无法创建数据库文件 %1：%2").arg(d.path, cause);
    case Code::TableMissing:
        return QStringLiteral("数据库文件缺少表 %1：%2").arg(d.name, d.path);
    case Code::TableMalformed:
        return QStringLiteral("数据库文件中表 %1 的结构不对：%2").arg(d.name, d.path);
    case Code::InitialisationUnfinished:
        return QStringLiteral("上次的初始化没有完成，%1 所在的文件夹中还留有同学录的文件。").arg(d.path);
    case Code::CannotRemoveEmptyDatabase:
        return QStringLiteral("无法删除空的数据库文件 %1").arg(d.path);
    case Code::BookKeptUnchanged:
        return QStringLiteral("%1\n已有的数据库文件没有改动。").arg(cause);
    case Code::BookAlreadyThere:
        return QStringLiteral("%1 中已经有一本同学录，不能用别的同学录覆盖它").arg(d.path);
    case Code::RecordsetClosed:
        return QStringLiteral("记录集没有打开");
    case Code::NoSuchTable:
        return QStringLiteral("没有这个表：%1").arg(d.name);
    case Code::NoSuchColumn:
        // Without a column name the sentence is generic. Otherwise the table comes from other and
        // the column from name, e.g. other "同学", name "籍贯" → "表 同学 没有列 籍贯".
        return d.name.isEmpty() ? QStringLiteral("没有这一列") : QStringLiteral("表 %1 没有列 %2").arg(d.other, d.name);
    case Code::RowDeleted:
        return QStringLiteral("当前记录已被删除");
    case Code::NoRecords:
        return QStringLiteral("记录集中没有记录");
    case Code::PastLast:
        return QStringLiteral("已经在最后一条记录之后");
    case Code::BeforeFirst:
        return QStringLiteral("已经在第一条记录之前");
    case Code::NoCurrentRow:
        return QStringLiteral("没有当前记录");
    case Code::RowGone:
        return QStringLiteral("这条记录已不存在");
    case Code::CannotAppend:
        return QStringLiteral("“%1”不能追加数据块").arg(d.name);
    case Code::ClearBeforeAppend:
        return QStringLiteral("请先清空“%1”再追加数据").arg(d.name);
    case Code::NothingToAppend:
        return QStringLiteral("没有可追加的数据");
    case Code::PhotoFileChanged:
        return QStringLiteral("照片文件在保存时改变了，请重新选择照片");
    case Code::PhotoNotSaved:
        return QStringLiteral("照片没有保存，原来的照片保持不变。\n%1").arg(cause);
    case Code::ValueTooLong:
        // The numbers are filled in one arg at a time: name "姓名", limit 20, number 25 →
        // "“姓名”的内容过长：最多 20 个字符，现在是 25 个".
        return QStringLiteral("“%1”的内容过长：最多 %2 个字符，现在是 %3 个").arg(d.name).arg(d.limit).arg(d.number);
    case Code::BadDate:
        return QStringLiteral("“%1”不是有效的日期：请按 年-月-日 填写，例如 1985-3-7").arg(d.name);
    case Code::CannotWrite:
        return QStringLiteral("无法写入 %1：%2").arg(d.path, d.reason);
    case Code::CannotRead:
        return QStringLiteral("无法读取 %1：%2").arg(d.path, d.reason);
    case Code::DiskFull:
        return QStringLiteral("磁盘已满");
    case Code::SystemError:
        return d.reason;
    case Code::CannotCreateTempFolder:
        return QStringLiteral("无法在 %1 中建立临时文件夹").arg(d.path);
    case Code::CannotMove:
        return QStringLiteral("无法移动 %1").arg(d.path);
    case Code::CannotMoveBack:
    {
        // name holds one moved item per line; the lines are joined with 、 into one list. The
        // deeper cause, when there is one, goes on its own line below.
        const QString notBack = QStringLiteral("无法把原来的 %1 移回 %2，它们在 %3 中")
                                    .arg(d.name.split(QLatin1Char('\n')).join(QStringLiteral("、")), d.path, d.other);
        return cause.isEmpty() ? notBack : notBack + QLatin1Char('\n') + cause;
    }
    case Code::TempFolderElsewhere:
        return QStringLiteral("临时文件夹不在 %1 中").arg(d.path);
    case Code::RestoreUnsettled:
        return QStringLiteral("上一次恢复还没有了结：请重新启动同学录");
    case Code::UnknownJournal:
        return QStringLiteral("%1 中有一份看不懂的恢复记录 %2，没有动它").arg(d.path, d.name);
    case Code::FolderMissing:
        return QStringLiteral("文件夹不存在：%1").arg(d.path);
    case Code::SaveOntoReadOnly:
        return QStringLiteral("无法保存文件 %1：文件是只读的。").arg(d.path);
    case Code::SaveOntoFolder:
        return QStringLiteral("无法保存文件 %1：已有同名文件夹。").arg(d.path);
    case Code::CannotSave:
        return QStringLiteral("无法保存文件 %1：%2").arg(d.path, cause);
    case Code::CannotOpenFile:
        return QStringLiteral("无法读取文件 %1：文件不存在或不可读。").arg(d.path);
    case Code::CannotReadFile:
        return QStringLiteral("无法读取文件 %1：%2").arg(d.path, d.reason);
    case Code::ReadFailed:
        return QStringLiteral("读取文件 %1 时出错：%2").arg(d.path, d.reason);
    case Code::FileTooLarge:
        return QStringLiteral("无法导入文件 %1：文件太大。").arg(d.path);
    // A file that is not RTF gets one fixed sentence, and the cause's own words are not used. Any
    // other cause is placed after the colon.
    case Code::CannotImport:
        // Whole, as the manual quotes it.
        if (status.cause() && status.cause()->code() == Code::NotRtf)
            return QStringLiteral("无法导入文件 %1：不是可读的 RTF 文档。").arg(d.path);
        return QStringLiteral("无法导入文件 %1：%2。").arg(d.path, cause);
    case Code::NotText:
        return QStringLiteral("不是可读的文本文件");
    case Code::NotRtf:
        return QStringLiteral("不是可读的 RTF 文档");
    case Code::CannotCopy:
        return QStringLiteral("无法把文件“%1”复制为“%2”：%3").arg(d.path, d.other, cause);
    case Code::InvalidFileName:
        return QStringLiteral("文件名无效");
    case Code::SourceMissing:
        return QStringLiteral("找不到所选文件");
    case Code::MediaFolderMissing:
        return QStringLiteral("文件夹“%1”不存在").arg(d.path);
    case Code::BackupOntoBook:
        return QStringLiteral("备份不能写在数据库文件本身上");
    case Code::BackupCancelled:
        return QStringLiteral("备份已取消");
    case Code::RestoreCancelled:
        return QStringLiteral("恢复已取消");
    case Code::BookFileUnreadable:
        return QStringLiteral("无法读取数据库文件");
    case Code::BackupFailsCheck:
        return QStringLiteral("备份文件已损坏（完整性检查没有通过），不能用来恢复");
    case Code::BackupNoFileTable:
        return QStringLiteral("备份文件已损坏：缺少文件表");
    case Code::BackupIncomplete:
        return QStringLiteral("备份中没有完整的同学录数据（表 %1）").arg(d.name);
    case Code::BackupNotMade:
        return QStringLiteral("备份没有做成，现有的数据没有改动。\n%1").arg(cause);
    case Code::BackupTooLarge:
        return QStringLiteral("文件太大，无法放进备份：%1").arg(d.path);
    case Code::CannotWriteBackup:
        return QStringLiteral("无法把备份写成 %1").arg(d.path);
    case Code::BackupMissing:
        return QStringLiteral("备份文件不存在：%1").arg(d.path);
    case Code::NotABackup:
        return QStringLiteral("“%1”不是同学录的备份文件").arg(d.name);
    case Code::BackupTruncated:
        return QStringLiteral("“%1”不是完整的同学录备份：文件不完整，或者根本不是备份文件").arg(d.name);
    case Code::BackupKeyRefused:
        return QStringLiteral("无法打开“%1”：密码与做备份时的密码不同，或者这不是同学录的备份文件").arg(d.name);
    case Code::BackupCannotOpen:
        return QStringLiteral("无法打开备份文件：%1").arg(cause);
    case Code::BackupDamaged:
        return QStringLiteral("备份文件已损坏：%1").arg(cause);
    case Code::BackupTooNew:
        return QStringLiteral("这个备份是较新版本的同学录做的，本程序不能恢复它");
    case Code::BackupForeignFile:
        return QStringLiteral("备份中有不属于同学录的文件：%1").arg(d.name);
    case Code::RestoreNotMade:
        return QStringLiteral("没有恢复，现有的数据没有改动。\n%1").arg(cause);
    case Code::RestoreFailed:
        return QStringLiteral("恢复失败。%1").arg(cause);
    case Code::RestoredButClosed:
        return QStringLiteral("已经恢复，但无法打开恢复后的数据库：%1").arg(cause);
    case Code::BookFileMissing:
        return QStringLiteral("数据库文件 %1 不存在。").arg(d.name);
    case Code::BookFileTruncated:
        return QStringLiteral("数据库文件 %1 已损坏：文件不完整。").arg(d.name);
    case Code::BookFileNotEncrypted:
        return QStringLiteral("数据库文件 %1 没有加密，不是同学录的数据库。").arg(d.name);
    case Code::BookKeyRefused:
        return QStringLiteral("密码不对，或者数据库文件 %1 的开头已损坏。").arg(d.name);
    case Code::BookFileCannotOpen:
        return QStringLiteral("无法打开数据库文件：%1").arg(cause);
    case Code::CipherPagesBad:
        return QStringLiteral("有 %1 页数据被改动过或已损坏（加密校验不对）").arg(d.number);
    case Code::IntegrityUnchecked:
        return QStringLiteral("完整性检查无法进行：%1").arg(cause);
    case Code::PagesUnreadable:
        return QStringLiteral("有的页读不出来（%1）（%2 处）").arg(cause).arg(d.number);
    case Code::IndexMismatch:
        return QStringLiteral("按姓名查找用的索引与数据不一致（%1 处）").arg(d.number);
    case Code::DamagedPages:
        return QStringLiteral("数据页损坏，有的记录可能读不出来（%1 处）").arg(d.number);
    case Code::UnusedPages:
        return QStringLiteral("文件中有没有用到的页（不影响数据）（%1 处）").arg(d.number);
    case Code::TableMissingOrMalformed:
        return QStringLiteral("缺少表 %1，或它的结构不对").arg(d.name);
    case Code::MediaFilesMissing:
        // The count comes from d.number and the named files from missingMediaList, so "12 个" may
        // stand before a list of only ten names and " 等".
        return QStringLiteral("%1 个语音或视频留言文件找不到：%2").arg(d.number).arg(missingMediaList(status));
    case Code::NotCsv:
        return QStringLiteral("这个文件不是文本格式的名单（CSV 或制表符分隔的文本）");
    case Code::NoGb18030:
        return QStringLiteral("这台电脑不能读 GB18030 编码的文件");
    case Code::UnpairedQuote:
        return QStringLiteral("第 %1 行的引号没有配对，文件可能不完整").arg(d.number);
    case Code::EmptyFile:
        return QStringLiteral("文件是空的，没有可以导入的内容");
    case Code::ColumnNotImported:
        return QStringLiteral("“%1”不能从名单导入").arg(d.name);
    case Code::NameColumnMissing:
        return QStringLiteral("请指定哪一列是“姓名”");
    case Code::ExtraItems:
        return QStringLiteral("这一行有 %1 项，比标题行的 %2 项多").arg(d.number).arg(d.limit);
    case Code::MissingItems:
        return QStringLiteral("这一行只有 %1 项，标题行有 %2 项").arg(d.number).arg(d.limit);
    case Code::EmptyName:
        return QStringLiteral("姓名是空的");
    case Code::OnlyHeading:
        return QStringLiteral("文件里只有标题行，没有人员");
    case Code::AtLine:
        // AtLine puts a row number in front of its cause. Number 7 with an EmptyName cause gives
        // "第 7 行：姓名是空的".
        return QStringLiteral("第 %1 行：%2").arg(d.number).arg(cause);
    case Code::RosterNotImported:
        return QStringLiteral("名单没有导入，数据库没有改动：%1").arg(cause);
    case Code::RosterFileChanged:
        return QStringLiteral("名单文件 %1 在检查之后改动过，请看过新的内容再导入").arg(d.path);
    case Code::PhotoNotRead:
        return QStringLiteral("无法读取照片 %1：%2").arg(d.path, d.reason);
    case Code::PhotoIncomplete:
        return QStringLiteral("照片 %1 没有读完").arg(d.path);
    case Code::PhotosNotStored:
        return QStringLiteral("照片没有存入，数据库没有改动：%1").arg(cause);
    case Code::ExportCancelled:
        return QStringLiteral("导出已取消，没有写出文件");
    case Code::PageNotStarted:
        return QStringLiteral("无法开始新的一页（第 %1 页）").arg(d.number);
    case Code::BookCannotOpen:
        return QStringLiteral("无法打开纪念册的数据库：%1").arg(cause);
    case Code::BookCannotRead:
        // The section phrase comes from sectionData(d.number), e.g. the Classmates section gives
        // "无法读取同学的资料：…".
        return QStringLiteral("无法读取%1：%2").arg(sectionData(d.number), cause);
    case Code::BookPhotoCannotRead:
        return QStringLiteral("无法读取%1中的照片：%2").arg(sectionData(d.number), cause);
    case Code::IntroCannotRead:
        return QStringLiteral("无法读取学校简介：%1").arg(cause);
    case Code::PaperUnsupported:
        return QStringLiteral("打印设备不支持所选的纸张大小");
    case Code::DeviceNotWritable:
        return QStringLiteral("无法开始绘制纪念册：输出设备不能写入");
    case Code::BookCancelled:
        return QStringLiteral("已取消，纪念册没有做完。");
    case Code::BookNotExported:
        return QStringLiteral("无法导出纪念册 %1：%2").arg(d.path, cause);
    case Code::ExportNoFileName:
        return QStringLiteral("没有给出文件名。");
    case Code::ExportOntoFolder:
        return QStringLiteral("已有同名的文件夹。");
    case Code::ExportFolderMissing:
        return QStringLiteral("文件夹不存在。");
    case Code::ExportOntoReadOnly:
        return QStringLiteral("已有的文件是只读的。");
    case Code::ExportCannotCreate:
        return QStringLiteral("不能在文件夹中新建文件（%1）。").arg(d.reason);
    case Code::ExportFolderReadOnly:
        return QStringLiteral("文件夹不可写。");
    case Code::ExportNotWritten:
        return QStringLiteral("磁盘已满或文件不可写（%1）。").arg(d.reason);
    case Code::SampleIncomplete:
        return QStringLiteral("示例纪念册不完整，缺少 %1").arg(d.path);
    case Code::CannotCreateSampleFolder:
        return QStringLiteral("无法创建文件夹 %1").arg(d.path);
    case Code::CannotCopySample:
        return QStringLiteral("无法复制 %1").arg(d.path);
    case Code::PageNotAPage:
        return QStringLiteral("“%1”不是同学录的同学页文件").arg(d.path);
    case Code::PageTooNew:
        return QStringLiteral("同学页“%1”是较新版本的同学录做的，本程序不能打开它").arg(d.path);
    case Code::PageCodeMalformed:
        return QStringLiteral("页码应是 8 个字母或数字（不含 0、1、I、L、O）");
    case Code::PageCodeRefused:
        return QStringLiteral("页码不对，或者同学页“%1”的开头已损坏").arg(d.path);
    case Code::PageDamaged:
        return QStringLiteral("同学页“%1”已损坏、被改动过或不完整").arg(d.path);
    case Code::PageTruncated:
        return QStringLiteral("同学页“%1”不完整").arg(d.path);
    case Code::PageTooLarge:
        return QStringLiteral("同学页“%1”中的%2太大：%3 字节，最多 %4 字节").arg(d.path).arg(d.name).arg(d.number).arg(d.limit);
    case Code::PageNotIssued:
        return QStringLiteral("同学页“%1”不是这本同学录发出的").arg(d.path);
    case Code::PageOtherBook:
        return QStringLiteral("同学页“%1”属于另一本同学录").arg(d.path);
    case Code::PageWrongName:
        return QStringLiteral("同学页“%1”写的是“%2”，发出时是给“%3”的").arg(d.path).arg(d.name).arg(d.other);
    case Code::PagePersonDeleted:
        return QStringLiteral("同学页“%1”是给“%2”的，但这位同学已从同学录中删除").arg(d.path).arg(d.name);
    case Code::PageSeenTwice:
        return QStringLiteral("同学页“%1”与“%2”是同一份邀请，只收取了后者").arg(d.path).arg(d.other);
    case Code::PageBadMedia:
        return QStringLiteral("同学页“%1”中的留言文件“%2”不能收取").arg(d.path).arg(d.name);
    case Code::PageValueRefused:
        return QStringLiteral("同学页“%1”中有不合规定的内容：%2").arg(d.path).arg(cause);
    case Code::PageInviteeMissing:
        return QStringLiteral("要邀请的同学不在同学录中（记录 %1）").arg(d.number);
    case Code::PageCryptoFailed:
        return QStringLiteral("加密或解密时出错：%1").arg(d.reason);
    case Code::PagesNotWritten:
        return QStringLiteral("同学页没有写出，同学录没有改动：%1").arg(cause);
    case Code::PagesReadBeforeChange:
        return QStringLiteral("读取同学页“%1”之后，同学录中的资料又有了改动，请重新读取同学页").arg(d.path);
    case Code::WebCancelled:
        return QStringLiteral("网页纪念册的导出已取消，没有留下文件。");
    case Code::WebTargetIsFile:
        return QStringLiteral("“%1”是一个文件，网页纪念册要放在文件夹中。").arg(d.path);
    case Code::WebNotWritten:
        return QStringLiteral("网页纪念册的“%1”不能写入（%2）。").arg(d.path, d.reason);
    case Code::WebNotMoved:
        return QStringLiteral("做好的网页纪念册“%1”不能移到“%2”（%3），原来的文件夹没有改动。").arg(d.path, d.other, d.reason);
    case Code::WebPhotoUnreadable:
        return QStringLiteral("%1的照片无法读取，网页中没有它。").arg(d.name);
    case Code::WebMediaMissing:
        return QStringLiteral("留言文件“%1”不在它的文件夹中。").arg(d.name);
    case Code::MediaNotRecognised:
        // The converter's own reason is added in brackets when present, e.g.
        // "“a.mp4”不是能识别的声音或视频文件（…）".
        return withReason(QStringLiteral("“%1”不是能识别的声音或视频文件").arg(d.path), d);
    case Code::MediaDamaged:
        return withReason(QStringLiteral("声音或视频文件“%1”已损坏").arg(d.path), d);
    case Code::MediaCutShort:
        return QStringLiteral("声音或视频文件“%1”不完整，比文件中写明的长度短").arg(d.path);
    case Code::MediaNoStream:
        return QStringLiteral("文件“%1”中没有可以转换的声音或图像").arg(d.path);
    case Code::MediaTooSlow:
        return QStringLiteral("转换“%1”超过了 %2 秒，已停止").arg(d.path).arg(d.limit);
    case Code::MediaTooLarge:
        return QStringLiteral("转换“%1”得到的文件超过了 %2 字节，已停止").arg(d.path).arg(d.limit);
    case Code::MediaNotConverted:
        return QStringLiteral("无法转换“%1”：%2").arg(d.path, d.reason);
    case Code::GatheringNotApplied:
        return QStringLiteral("同学页没有收进同学录，同学录没有改动：%1").arg(cause);
    }
    // Reached only by a code value that none of the cases names; the status's own toString is then
    // shown, so the user never gets an empty message.
    return status.toString();
}

// Counts only, in a fixed order; used both in the restore question and in the report after a
// restore.
QString describeBackup(const BackupContents& c)
{
    return QStringLiteral("老师 %1 位，同学 %2 位，校园一角 %3 处，语音、视频和简介文件 %4 个")
        .arg(c.teachers)
        .arg(c.classmates)
        .arg(c.corners)
        .arg(c.files);
}

QString describeIgnored(const BackupContents& c)
{
    // An empty ignored list gives an empty string, which is how restoreQuestion and restoredReport
    // decide whether to add this line at all.
    if (c.ignored.isEmpty())
        return {};
    // Up to twelve items are named. For example, 15 ignored items give twelve names followed by "
    // 等 15 项", where 15 is the total count, not the number left out.
    const qsizetype shown = std::min<qsizetype>(c.ignored.size(), 12);
    QStringList items;
    for (qsizetype i = 0; i < shown; ++i) {
        const BackupItem& item = c.ignored[i];
        switch (item.kind) {
        case BackupItem::Kind::Trigger:
            items << QStringLiteral("触发器“%1”").arg(item.name);
            break;
        case BackupItem::Kind::View:
            items << QStringLiteral("视图“%1”").arg(item.name);
            break;
        case BackupItem::Kind::Index:
            items << QStringLiteral("索引“%1”").arg(item.name);
            break;
        case BackupItem::Kind::Table:
            items << QStringLiteral("表“%1”").arg(item.name);
            break;
        case BackupItem::Kind::Column:
            // A column is named together with its table, because a bare column name does not say
            // where it was found.
            items << QStringLiteral("表“%1”的列“%2”").arg(item.table, item.name);
            break;
        }
    }
    QString list = items.join(QStringLiteral("、"));
    if (c.ignored.size() > shown)
        list += QStringLiteral(" 等 %1 项").arg(c.ignored.size());
    return QStringLiteral("备份中还有同学录不用的内容，恢复时不会取用：%1。").arg(list);
}

QString restoreTitle() { return QStringLiteral("恢复"); }
QString backupFileFilter() { return QStringLiteral("同学录备份 (*.mbk);;所有文件 (*)"); }
QString backupPasswordAsked()
{
    return QStringLiteral("这个备份打不开：它可能是用另一个密码做的。\n请输入做备份时的密码：");
}

QString restoreQuestion(const BackupContents& contents)
{
    // A backup whose date is empty is described as "日期不明". The line about ignored content is added
    // before the closing question only when describeIgnored has something to say.
    QString question = QStringLiteral("备份（%1 做的）中有%2。\n")
                           .arg(contents.made.isEmpty() ? QStringLiteral("日期不明") : contents.made,
                                describeBackup(contents));
    if (const QString ignored = describeIgnored(contents); !ignored.isEmpty())
        question += ignored + QLatin1Char('\n');
    return question +
           QStringLiteral("恢复将用它替换现在的全部数据（老师、同学、校园一角、语音和视频留言、简介）。\n确定要恢复吗？");
}

QString restoredReport(const BackupContents& contents, bool otherKey)
{
    QString text = QStringLiteral("已从备份恢复：%1。").arg(describeBackup(contents));
    if (const QString ignored = describeIgnored(contents); !ignored.isEmpty())
        text += QLatin1Char('\n') + ignored;
    // Said only when the restored book now uses the backup's password, so the user knows which
    // password to type at the next start.
    if (otherKey)
        text += QStringLiteral("\n数据库现在用做备份时的密码。");
    return text;
}

QString restoreHint()
{
    return QStringLiteral("可以用菜单“工具→恢复…”从备份恢复。");
}

QString describeBookCheck(const BookCheck& check)
{
    // Whoever is asked to help with a report needs to know which program wrote it.
    const QString version = QStringLiteral("\n同学录版本：%1").arg(programVersion());
    QStringList findings;
    for (const Status& f : check.findings)
        findings << describe(f);
    // A book that cannot be opened has no counts. The report gives the findings, the hint to
    // restore, and the version.
    if (check.verdict == BookCheck::Verdict::CannotOpen)
        return QStringLiteral("数据库打不开。\n%1\n%2").arg(findings.join(QLatin1Char('\n')), restoreHint()) + version;
    const QString counts = QStringLiteral("老师 %1 位，同学 %2 位，校园一角 %3 处。")
                               .arg(check.teachers)
                               .arg(check.classmates)
                               .arg(check.corners);
    // The cipher line takes one of three forms: a negative count, zero, or a positive count. A
    // positive count is quoted, e.g. 3 gives "有 3 页的加密校验码不对".
    const QString cipherCheck = check.badCipherPages < 0 ? QStringLiteral("每一页都读过了，加密校验码都核对过")
                                : check.badCipherPages == 0
                                    ? QStringLiteral("每一页的加密校验码都正确")
                                    : QStringLiteral("有 %1 页的加密校验码不对").arg(check.badCipherPages);
    // A sound book lists no findings, only the counts and the cipher line.
    if (check.verdict == BookCheck::Verdict::Sound)
        return QStringLiteral("检查完毕，数据完好。\n%1\n%2。").arg(counts, cipherCheck) + version;
    QStringList lines{QStringLiteral("检查发现了问题：")};
    for (const QString& f : std::as_const(findings))
        lines << QStringLiteral("· ") + f;
    lines << counts << cipherCheck + QStringLiteral("。");
    // Missing message files alone do not call for a restore.
    if (std::any_of(check.findings.cbegin(), check.findings.cend(),
                    [](const Status& f) { return f.code() != Code::MediaFilesMissing; }))
        lines << QStringLiteral("建议先做一个备份，再") + restoreHint();
    return lines.join(QLatin1Char('\n')) + version;
}

QString longTextNote(qsizetype length, int maxLine)
{
    return QStringLiteral("（这一项共 %1 个字，有的行太长，每行只显示前 %2 个字。全文完整地保存在同学录中，但不能在这里修改。）")
        .arg(length)
        .arg(maxLine);
}

ShownText boundedForDisplay(const QString& value, int maxLine)
{
    // The mb:: qualification is needed: unqualified, the name would find this function in mb::text
    // and call itself forever.
    ShownText shown = mb::boundedForDisplay(value, maxLine);
    if (shown.bounded)
        shown.text += QStringLiteral("\n\n") + longTextNote(value.size(), maxLine);
    return shown;
}

QString programTitle() { return QStringLiteral("同学录"); }
QString passwordAsked() { return QStringLiteral("这本同学录设了密码。请输入密码："); }
// triesLeft is quoted as given, e.g. 2 gives "还可以试 2 次".
QString passwordAskedAgain(int triesLeft)
{
    return QStringLiteral("密码不对。请再输入一次（还可以试 %1 次）：").arg(triesLeft);
}
QString passwordNotGiven() { return QStringLiteral("没有输入密码，同学录将退出。"); }
QString passwordRefused(int tries)
{
    // The button's label comes from restoreAtStartButton, so the instruction always quotes the
    // label the dialog actually shows.
    return QStringLiteral("密码 %1 次都不对，同学录将退出。\n忘了密码，或者密码确实没有错而数据库文件已损坏时：再启动同学录，"
                          "在问密码的窗口中按“%2”，选一个备份文件并输入做备份时的密码，同学录就用备份中的数据打开。")
        .arg(tries)
        .arg(restoreAtStartButton());
}
QString restoreAtStartButton() { return QStringLiteral("从备份恢复…"); }

// Three answers, matching the start's Yes/No/Cancel choice; the two folders are shown in the order
// bookFolder, then userFolder.
QString unwritableBookQuestion(const QString& bookFolder, const QString& userFolder)
{
    return QStringLiteral("同学录程序所在的文件夹\n%1\n中有一本同学录，但现在的用户不能修改那里的文件。\n\n"
                          "要把这本同学录复制到你自己的数据文件夹\n%2\n以后使用复制的这一本吗？\n\n"
                          "是：复制后打开复制的同学录（原来的那本不动）。\n"
                          "否：不复制，打开你的数据文件夹中的同学录（那里还没有，就新建一本空的）。\n"
                          "取消：退出同学录。")
        .arg(bookFolder, userFolder);
}

// Only two answers: the user's folder already holds a book, so copying is not offered and the
// answers are open it or quit.
QString unwritableBookBesideOwn(const QString& bookFolder, const QString& userFolder)
{
    return QStringLiteral("同学录程序所在的文件夹\n%1\n中有一本同学录，但现在的用户不能修改那里的文件。\n\n"
                          "你的数据文件夹\n%2\n中已经有一本同学录，不能把前一本复制过去覆盖它。\n\n"
                          "要打开你的数据文件夹中的这本同学录吗？\n"
                          "是：打开它。\n否：退出同学录。")
        .arg(bookFolder, userFolder);
}

QString bookCopied(const QString& userFolder)
{
    return QStringLiteral("同学录已经复制到 %1，以后就使用这一本。").arg(userFolder);
}

QString bookNotCopied(const QString& userFolder, const Status& why)
{
    // The reason follows on its own line as describe gives it.
    return QStringLiteral("无法把同学录复制到 %1，程序将退出。\n%2").arg(userFolder, describe(why));
}
// The restore hint always follows the damage found at start.
QString damagedAtStart(const Status& found) { return describe(found) + QLatin1Char('\n') + restoreHint(); }
QString changePasswordTitle() { return QStringLiteral("设置密码"); }
QString currentPasswordAsked() { return QStringLiteral("请输入现在的密码："); }
QString newPasswordAsked() { return QStringLiteral("请输入新密码："); }
QString newPasswordAskedAgain() { return QStringLiteral("请再输入一次新密码："); }
// The given reason comes first and the closing sentence goes on a new line below it.
QString passwordNotChanged(const QString& why) { return why + QStringLiteral("\n密码没有改。"); }
QString currentPasswordWrong() { return QStringLiteral("现在的密码不对。"); }
QString newPasswordEmpty() { return QStringLiteral("密码不能是空的。"); }
QString newPasswordsDiffer() { return QStringLiteral("两次输入的新密码不一样。"); }
QString newPasswordSame() { return QStringLiteral("新密码和现在的密码一样。"); }
QString closeRecordsFirst() { return QStringLiteral("请先保存或取消正在编辑的记录，关闭所有记录窗口后再设置密码。"); }
QString passwordChanged()
{
    return QStringLiteral("密码已经改好。以后启动同学录时要输入新密码，以前做的备份仍然用做备份时的密码。");
}

QString manualNeedsAViewer(const QString& manual)
{
    // The manual's path is shown in the platform's own separators.
    return QStringLiteral("这台电脑上没有能打开用户手册的程序。\n\n手册在：%1\n\n装上一个 CHM 阅读器（例如 xchm）后，"
                          "就能从“帮助”菜单打开它。")
        .arg(QDir::toNativeSeparators(manual));
}

QString initialiseQuestionText() { return QStringLiteral("删除后文件将全部丢失，你确认吗？"); }
QString initialiseQuestionTitle() { return QStringLiteral("警告"); }
QString initialiseDoneText() { return QStringLiteral("请重新启动本系统"); }
QString initialiseDoneTitle() { return QStringLiteral("提示"); }

QString initialiseIncompleteText(const QStringList& left)
{
    // Each path that could not be deleted goes on a line of its own.
    return QStringLiteral("初始化没有完成，下列文件或文件夹无法删除：\n%1\n\n"
                          "请关闭正在使用它们的程序或检查文件夹的权限；下次启动本系统时会询问如何处理它们。")
        .arg(left.join(QLatin1Char('\n')));
}

QString unfinishedInitialisationQuestion(const QStringList& remains)
{
    return QStringLiteral("上次的初始化没有完成，下列文件还在：\n%1\n\n"
                          "选“是”删除它们，建立新的同学录；选“否”保留它们并继续使用。")
        .arg(remains.join(QLatin1Char('\n')));
}

} // namespace mb::text
