/*
 * Checks the Chinese sentences that the text layer builds from Status codes and report structures.
 * kCodes pairs every code with the Details fields its sentence must show. One test proves the
 * table is complete by walking codes upward from 1 until codeName answers "?". Another fills each
 * row with fixed marker values and requires the sentence to contain every marker plus Chinese
 * words of its own. The remaining tests compare exact sentences: nested causes, shortened lists of
 * missing media and ignored backup items, backup summaries, the book check report with its version
 * line, and text shortened for display.
 */
#include "core/book/BookSource.h"
#include "core/exchange/Backup.h"
#include "core/exchange/BookKey.h"
#include "core/common/Version.h"
#include "gui/text/Messages.h"

#include <QRegularExpression>
#include <QTest>

using namespace mb;
using Code = Status::Code;

Q_DECLARE_METATYPE(mb::Status)

namespace {

// Each entry pairs a code with its space-separated detail words. "cause" is not a Details field;
// it means a nested Status is attached, and "section" fills the number field with a BookSource
// section.
struct CodeUse {
    Code code;
    const char* details; // what the sentence names: name path other reason number limit cause section
};

// Every code and the details its sentence names.
const QList<CodeUse> kCodes{
        {Code::DatabaseDiskFull, "path"},
        {Code::DatabaseReadOnly, "path"},
        {Code::DatabaseCannotOpen, "path"},
        {Code::KeyRefused, "path"},
        {Code::DatabaseDamaged, "path"},
        {Code::DatabaseBusy, "path"},
        {Code::DatabaseIoError, "path"},
        {Code::OutOfMemory, "path"},
        {Code::DatabaseEngine, "path reason"},
        {Code::DatabaseMissing, "path"},
        {Code::DatabaseIsFolder, "path"},
        {Code::CannotSetKey, "path"},
        {Code::DatabaseTooShort, "path"},
        {Code::DatabaseEmpty, "path"},
        {Code::DatabaseClosed, ""},
        {Code::NoDatabaseFile, ""},
        {Code::EmptyPassword, ""},
        {Code::CannotCreateDataFolder, "path"},
        {Code::DataFolderReadOnly, "path"},
        {Code::CannotCreateLock, "path"},
        {Code::LockFolderReadOnly, "path"},
        {Code::FlagFileCannotOpen, "path reason"},
        {Code::FlagFileCannotWrite, "path reason"},
        {Code::FolderBlockedByFile, "path"},
        {Code::CannotCreateFolder, "path"},
        {Code::CannotRename, "path other"},
        {Code::CannotCreateDatabase, "path cause"},
        {Code::TableMissing, "name path"},
        {Code::TableMalformed, "name path"},
        {Code::InitialisationUnfinished, "path"},
        {Code::CannotRemoveEmptyDatabase, "path"},
        {Code::BookKeptUnchanged, "cause"},
        {Code::BookAlreadyThere, "path"},
        {Code::RecordsetClosed, ""},
        {Code::NoSuchTable, "name"},
        {Code::NoSuchColumn, "name other"},
        {Code::RowDeleted, ""},
        {Code::NoRecords, ""},
        {Code::PastLast, ""},
        {Code::BeforeFirst, ""},
        {Code::NoCurrentRow, ""},
        {Code::RowGone, ""},
        {Code::CannotAppend, "name"},
        {Code::ClearBeforeAppend, "name"},
        {Code::NothingToAppend, ""},
        {Code::PhotoFileChanged, ""},
        {Code::PhotoNotSaved, "cause"},
        {Code::ValueTooLong, "name number limit"},
        {Code::BadDate, "name"},
        {Code::CannotWrite, "path reason"},
        {Code::CannotRead, "path reason"},
        {Code::DiskFull, ""},
        {Code::SystemError, "reason"},
        {Code::CannotCreateTempFolder, "path"},
        {Code::CannotMove, "path"},
        {Code::CannotMoveBack, "name path other cause"},
        {Code::TempFolderElsewhere, "path"},
        {Code::RestoreUnsettled, ""},
        {Code::UnknownJournal, "name path"},
        {Code::FolderMissing, "path"},
        {Code::SaveOntoReadOnly, "path"},
        {Code::SaveOntoFolder, "path"},
        {Code::CannotSave, "path cause"},
        {Code::CannotOpenFile, "path"},
        {Code::CannotReadFile, "path reason"},
        {Code::ReadFailed, "path reason"},
        {Code::FileTooLarge, "path"},
        {Code::CannotImport, "path cause"},
        {Code::NotText, ""},
        {Code::NotRtf, ""},
        {Code::CannotCopy, "path other cause"},
        {Code::InvalidFileName, ""},
        {Code::SourceMissing, ""},
        {Code::MediaFolderMissing, "path"},
        {Code::BackupOntoBook, ""},
        {Code::BackupCancelled, ""},
        {Code::RestoreCancelled, ""},
        {Code::BookFileUnreadable, ""},
        {Code::BackupFailsCheck, ""},
        {Code::BackupNoFileTable, ""},
        {Code::BackupIncomplete, "name"},
        {Code::BackupNotMade, "cause"},
        {Code::BackupTooLarge, "path"},
        {Code::CannotWriteBackup, "path"},
        {Code::BackupMissing, "path"},
        {Code::NotABackup, "name"},
        {Code::BackupTruncated, "name"},
        {Code::BackupKeyRefused, "name"},
        {Code::BackupCannotOpen, "cause"},
        {Code::BackupDamaged, "cause"},
        {Code::BackupTooNew, ""},
        {Code::BackupForeignFile, "name"},
        {Code::RestoreNotMade, "cause"},
        {Code::RestoreFailed, "cause"},
        {Code::RestoredButClosed, "cause"},
        {Code::BookFileMissing, "name"},
        {Code::BookFileTruncated, "name"},
        {Code::BookFileNotEncrypted, "name"},
        {Code::BookKeyRefused, "name"},
        {Code::BookFileCannotOpen, "cause"},
        {Code::CipherPagesBad, "number"},
        {Code::IntegrityUnchecked, "cause"},
        {Code::PagesUnreadable, "number cause"},
        {Code::IndexMismatch, "number"},
        {Code::DamagedPages, "number"},
        {Code::UnusedPages, "number"},
        {Code::TableMissingOrMalformed, "name"},
        {Code::MediaFilesMissing, "number name"},
        {Code::NotCsv, ""},
        {Code::NoGb18030, ""},
        {Code::UnpairedQuote, "number"},
        {Code::EmptyFile, ""},
        {Code::ColumnNotImported, "name"},
        {Code::NameColumnMissing, ""},
        {Code::ExtraItems, "number limit"},
        {Code::MissingItems, "number limit"},
        {Code::EmptyName, ""},
        {Code::OnlyHeading, ""},
        {Code::AtLine, "number cause"},
        {Code::RosterNotImported, "cause"},
        {Code::RosterFileChanged, "path"},
        {Code::PhotoNotRead, "path reason"},
        {Code::PhotoIncomplete, "path"},
        {Code::PhotosNotStored, "cause"},
        {Code::ExportCancelled, ""},
        {Code::PageNotStarted, "number"},
        {Code::BookCannotOpen, "cause"},
        {Code::BookCannotRead, "cause section"},
        {Code::BookPhotoCannotRead, "cause section"},
        {Code::IntroCannotRead, "cause"},
        {Code::PaperUnsupported, ""},
        {Code::DeviceNotWritable, ""},
        {Code::BookCancelled, ""},
        {Code::BookNotExported, "path cause"},
        {Code::ExportNoFileName, ""},
        {Code::ExportOntoFolder, ""},
        {Code::ExportFolderMissing, ""},
        {Code::ExportOntoReadOnly, ""},
        {Code::ExportCannotCreate, "reason"},
        {Code::ExportFolderReadOnly, ""},
        {Code::ExportNotWritten, "reason"},
        {Code::SampleIncomplete, "path"},
        {Code::CannotCreateSampleFolder, "path"},
        {Code::CannotCopySample, "path"},
        {Code::PageNotAPage, "path"},
        {Code::PageTooNew, "path"},
        {Code::PageCodeMalformed, ""},
        {Code::PageCodeRefused, "path"},
        {Code::PageDamaged, "path"},
        {Code::PageTruncated, "path"},
        {Code::PageTooLarge, "path name number limit"},
        {Code::PageNotIssued, "path"},
        {Code::PageOtherBook, "path"},
        {Code::PageWrongName, "path name other"},
        {Code::PagePersonDeleted, "path name"},
        {Code::PageSeenTwice, "path other"},
        {Code::PageBadMedia, "path name"},
        {Code::PageValueRefused, "path cause"},
        {Code::PageInviteeMissing, "number"},
        {Code::PageCryptoFailed, "reason"},
        {Code::PagesNotWritten, "cause"},
        {Code::GatheringNotApplied, "cause"},
        {Code::PagesReadBeforeChange, "path"},
        {Code::WebCancelled, ""},
        {Code::WebTargetIsFile, "path"},
        {Code::WebNotWritten, "path reason"},
        {Code::WebNotMoved, "path other reason"},
        {Code::WebPhotoUnreadable, "name"},
        {Code::WebMediaMissing, "name"},
        {Code::MediaNotRecognised, "path reason"},
        {Code::MediaDamaged, "path reason"},
        {Code::MediaCutShort, "path"},
        {Code::MediaNoStream, "path"},
        {Code::MediaTooSlow, "path limit"},
        {Code::MediaTooLarge, "path limit"},
        {Code::MediaNotConverted, "path reason"},
};

// Each marker is distinct and unlikely to appear in a sentence's own wording, so finding it proves
// the matching detail was used.
const QString kName = QStringLiteral("名称甲");
const QString kPath = QStringLiteral("/路径/乙");
const QString kOther = QStringLiteral("/别处/丙");
const QString kReason = QStringLiteral("系统说丁");
// 7 and 19 share no digit, so the number and the limit can be found independently of each other.
constexpr qint64 kNumber = 7;
constexpr qint64 kLimit = 19;
// kCauseText is expected as a substring of every sentence that carries this NotRtf cause.
const Status kCause = Status::error(Code::NotRtf);
const QString kCauseText = QStringLiteral("不是可读的 RTF 文档");

// Matches the CJK Unified Ideographs block U+4E00 to U+9FFF. Punctuation such as Chinese quotes
// falls outside it, so a sentence made only of quotes and markers counts as having no Chinese.
bool hasChinese(const QString& text)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return chinese.match(text).hasMatch();
}

} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void everyCodeIsInTheTable();
    void everyCodeSaysItsDetails_data();
    void everyCodeSaysItsDetails();
    void sentencesReadAsTheUserKnowsThem_data();
    void sentencesReadAsTheUserKnowsThem();
    void missingMessageFilesAreListedShortly();
    void backupContentsAndWhatARestoreLeavesOut();
    void theBookCheckReport();
    void aBoundedTextSaysSo();
};

void TestMessages::everyCodeIsInTheTable()
{
    QList<Code> listed;
    for (const CodeUse& use : kCodes)
        listed << use.code;
    int codes = 0;
    // Codes are walked upward from 1 until codeName answers "?", so the check assumes codes are
    // numbered from 1 without gaps.
    for (int i = 1; QByteArrayView(codeName(Code(i))) != "?"; ++i) {
        ++codes;
        QVERIFY2(listed.contains(Code(i)), codeName(Code(i)));
    }
    QCOMPARE(listed.size(), codes);
    // A success status describes as an empty string.
    QCOMPARE(text::describe(Status::ok()), QString());
}

void TestMessages::everyCodeSaysItsDetails_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("uses");
    for (const CodeUse& use : kCodes) {
        // Each row is named by its code's name, so a failure names the code it concerns.
        QTest::newRow(codeName(use.code))
            << int(use.code) << QString::fromLatin1(use.details).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
}

// Each code with the details it names gives a Chinese sentence that contains them, and says something of its own
// besides them.
void TestMessages::everyCodeSaysItsDetails()
{
    QFETCH(int, code);
    QFETCH(QStringList, uses);
    Status::Details d;
    QStringList expected;
    if (uses.contains(u"name"_qs)) {
        // For MediaFilesMissing the name is a tab-separated person, message kind and file. For
        // example, "王老师\t语音留言\thello.wav" must read as "王老师 的语音留言“hello.wav”".
        d.name = Code(code) == Code::MediaFilesMissing ? QStringLiteral("王老师\t语音留言\thello.wav") : kName;
        expected << (Code(code) == Code::MediaFilesMissing ? QStringLiteral("王老师 的语音留言“hello.wav”") : kName);
    }
    if (uses.contains(u"path"_qs)) {
        d.path = kPath;
        expected << kPath;
    }
    if (uses.contains(u"other"_qs)) {
        d.other = kOther;
        expected << kOther;
    }
    if (uses.contains(u"reason"_qs)) {
        d.reason = kReason;
        expected << kReason;
    }
    if (uses.contains(u"number"_qs)) {
        d.number = kNumber;
        expected << QString::number(kNumber);
    }
    if (uses.contains(u"limit"_qs)) {
        d.limit = kLimit;
        expected << QString::number(kLimit);
    }
    if (uses.contains(u"section"_qs)) {
        // A section is passed through the number field; Campus must be named in the sentence by
        // its Chinese phrase for the campus corner data.
        d.number = int(BookSource::Section::Campus);
        expected << QStringLiteral("校园一角的资料");
    }
    if (uses.contains(u"cause"_qs))
        expected << kCauseText;
    // The cause is attached as a nested status only when the row lists it, so its text appears in
    // the sentence.
    const Status status = uses.contains(u"cause"_qs) ? Status::error(Code(code), d, kCause) : Status::error(Code(code), d);
    const QString said = text::describe(status);
    QVERIFY2(hasChinese(said), qPrintable(said));
    for (const QString& part : std::as_const(expected))
        QVERIFY2(said.contains(part), qPrintable(said + QStringLiteral(" lacks ") + part));
    if (Code(code) == Code::SystemError)
        return; // the system's own words, nothing added
    // Removing every expected detail and still finding Chinese proves the sentence says something
    // beyond its details.
    QString own = said;
    for (const QString& part : std::as_const(expected))
        own.remove(part);
    QVERIFY2(hasChinese(own), qPrintable(said));
}

void TestMessages::sentencesReadAsTheUserKnowsThem_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("said");
    // Exact sentences, one per row. ValueTooLong with number 11 and limit 10 names the limit
    // first, then the current length. KeyRefused without a path has no trailing colon, and with
    // one it appends "：path". DatabaseEngine shows its code number when it has no reason.
    // BackupNotMade puts its cause on a new line, while CannotSave appends the cause after a
    // colon. The newline-separated names of CannotMoveBack are joined with "、".
    QTest::newRow("value too long")
        << Status::error(Code::ValueTooLong, {.name = u"姓名"_qs, .number = 11, .limit = 10})
        << u"“姓名”的内容过长：最多 10 个字符，现在是 11 个"_qs;
    QTest::newRow("bad date") << Status::error(Code::BadDate, {.name = u"生日"_qs})
                              << u"“生日”不是有效的日期：请按 年-月-日 填写，例如 1985-3-7"_qs;
    QTest::newRow("wrong key, no file named") << Status::error(Code::KeyRefused) << u"数据库密码错误或数据库文件已损坏"_qs;
    QTest::newRow("wrong key of a file") << Status::error(Code::KeyRefused, {.path = u"/书/gm.mdb"_qs})
                                         << u"数据库密码错误或数据库文件已损坏：/书/gm.mdb"_qs;
    QTest::newRow("disk full") << Status::error(Code::DatabaseDiskFull) << u"磁盘已满，数据没有保存"_qs;
    QTest::newRow("engine, its code only") << Status::error(Code::DatabaseEngine, {.number = 19})
                                           << u"数据库错误 19"_qs;
    QTest::newRow("engine, its words") << Status::error(Code::DatabaseEngine, {.reason = u"constraint failed"_qs})
                                       << u"数据库错误：constraint failed"_qs;
    QTest::newRow("column of a table") << Status::error(Code::NoSuchColumn, {.name = u"照片"_qs, .other = u"teacher"_qs})
                                       << u"表 teacher 没有列 照片"_qs;
    QTest::newRow("column") << Status::error(Code::NoSuchColumn) << u"没有这一列"_qs;
    QTest::newRow("backup not made, with why")
        << Status::error(Code::BackupNotMade, Status::error(Code::FolderMissing, {.path = u"/无"_qs}))
        << u"备份没有做成，现有的数据没有改动。\n文件夹不存在：/无"_qs;
    QTest::newRow("a document that cannot be saved, disk full")
        << Status::error(Code::CannotSave, {.path = u"/a/sys.txt"_qs}, Status::error(Code::DiskFull))
        << u"无法保存文件 /a/sys.txt：磁盘已满"_qs;
    QTest::newRow("a document that is not RTF")
        << Status::error(Code::CannotImport, {.path = u"/a/b.rtf"_qs}, Status::error(Code::NotRtf))
        << u"无法导入文件 /a/b.rtf：不是可读的 RTF 文档。"_qs;
    QTest::newRow("printed book not exported")
        << Status::error(Code::BookNotExported, {.path = u"/a/书.pdf"_qs}, Status::error(Code::ExportFolderReadOnly))
        << u"无法导出纪念册 /a/书.pdf：文件夹不可写。"_qs;
    QTest::newRow("teachers' data unreadable")
        << Status::error(Code::BookCannotRead, {.number = int(BookSource::Section::Teachers)},
                         Status::error(Code::DatabaseIoError))
        << u"无法读取老师的资料：读写数据库文件时出错"_qs;
    QTest::newRow("an empty file for a voice message")
        << Status::error(Code::MediaNotRecognised, {.path = u"/声/空.wav"_qs})
        << u"“/声/空.wav”不是能识别的声音或视频文件"_qs;
    QTest::newRow("a damaged video with the decoder's words")
        << Status::error(Code::MediaDamaged, {.path = u"/影/坏.avi"_qs, .reason = u"Internal data stream error."_qs})
        << u"声音或视频文件“/影/坏.avi”已损坏（Internal data stream error.）"_qs;
    QTest::newRow("copy with the system's words")
        << Status::error(Code::CannotCopy, {.path = u"/a.wav"_qs, .other = u"/m/a.wav"_qs},
                         Status::error(Code::SystemError, {.reason = u"Permission denied"_qs}))
        << u"无法把文件“/a.wav”复制为“/m/a.wav”：Permission denied"_qs;
    QTest::newRow("things not moved back, then why")
        << Status::error(Code::CannotMoveBack, {.name = u"gm.mdb\nmusic"_qs, .path = u"/书"_qs, .other = u"/书/.x"_qs},
                         Status::error(Code::CannotMove, {.path = u"/书/vidio"_qs}))
        << u"无法把原来的 gm.mdb、music 移回 /书，它们在 /书/.x 中\n无法移动 /书/vidio"_qs;
    QTest::newRow("row of a roster") << Status::error(Code::AtLine, {.number = 4}, Status::error(Code::EmptyName))
                                     << u"第 4 行：姓名是空的"_qs;
    QTest::newRow("lock, no permission") << Status::error(Code::LockFolderReadOnly, {.path = u"/书"_qs})
                                         << u"无法在 /书 中建立锁文件：没有写入权限"_qs;
}

void TestMessages::sentencesReadAsTheUserKnowsThem()
{
    QFETCH(Status, status);
    QFETCH(QString, said);
    QCOMPARE(text::describe(status), said);
}

void TestMessages::missingMessageFilesAreListedShortly()
{
    // Twelve missing video files are described. The count 12 comes first, the list stops after the
    // tenth with " 等", and the eleventh is left out.
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << u"同学%1\t视频留言\tv%1.avi"_qs.arg(i);
    const QString said = text::describe(
        Status::error(Code::MediaFilesMissing, {.name = lines.join(QLatin1Char('\n')), .number = 12}));
    QVERIFY2(said.startsWith(u"12 个语音或视频留言文件找不到：同学1 的视频留言“v1.avi”、同学2 的视频留言“v2.avi”"_qs),
             qPrintable(said));
    QVERIFY2(said.contains(u"同学10 的视频留言“v10.avi” 等"_qs), qPrintable(said));
    QVERIFY(!said.contains(u"v11.avi"_qs));
}

void TestMessages::backupContentsAndWhatARestoreLeavesOut()
{
    BackupContents c;
    c.teachers = 2;
    c.classmates = 30;
    c.corners = 4;
    c.files = 5;
    // The summary counts teachers, classmates, campus corners and files. With nothing ignored,
    // describeIgnored returns an empty string.
    QCOMPARE(text::describeBackup(c), u"老师 2 位，同学 30 位，校园一角 4 处，语音、视频和简介文件 5 个"_qs);
    QCOMPARE(text::describeIgnored(c), QString());
    // For a column, the third field names its table, which the sentence writes as table “teacher”
    // column “extra”.
    c.ignored = {{BackupItem::Kind::Trigger, u"t"_qs, {}},
                 {BackupItem::Kind::View, u"v"_qs, {}},
                 {BackupItem::Kind::Index, u"i"_qs, {}},
                 {BackupItem::Kind::Table, u"notes"_qs, {}},
                 {BackupItem::Kind::Column, u"extra"_qs, u"teacher"_qs}};
    QCOMPARE(text::describeIgnored(c),
             u"备份中还有同学录不用的内容，恢复时不会取用：触发器“t”、视图“v”、索引“i”、表“notes”、表“teacher”的列“extra”。"_qs);
    // Adding x0 to x9 makes 15 ignored items. The sentence lists the first 12, the five named
    // items plus x0 to x6, then ends with "等 15 项".
    for (int i = 0; i < 10; ++i)
        c.ignored << BackupItem{BackupItem::Kind::Table, u"x%1"_qs.arg(i), {}};
    const QString many = text::describeIgnored(c);
    QVERIFY2(many.endsWith(u"表“x6” 等 15 项。"_qs), qPrintable(many));
}

void TestMessages::theBookCheckReport()
{
    // The last line names the version that wrote the report: the project's, as the build states it.
    QCOMPARE(programVersion(), QStringLiteral(MEMORYBOOK_PROJECT_VERSION));
    const QString version = u"\n同学录版本："_qs + QStringLiteral(MEMORYBOOK_PROJECT_VERSION);

    // When badCipherPages is 0, the report states that every page's checksum is correct. The value
    // -1 gives a different closing sentence, one saying every page was read and its checksum
    // checked.
    BookCheck sound;
    sound.teachers = 1;
    sound.classmates = 2;
    sound.badCipherPages = 0;
    QCOMPARE(text::describeBookCheck(sound),
             u"检查完毕，数据完好。\n老师 1 位，同学 2 位，校园一角 0 处。\n每一页的加密校验码都正确。"_qs + version);
    sound.badCipherPages = -1;
    QVERIFY(text::describeBookCheck(sound).endsWith(u"每一页都读过了，加密校验码都核对过。"_qs + version));

    BookCheck media;
    media.verdict = BookCheck::Verdict::Problems;
    media.findings << Status::error(Code::MediaFilesMissing, {.name = u"甲\t语音留言\ta.wav"_qs, .number = 1});
    const QString mediaReport = text::describeBookCheck(media);
    QVERIFY2(mediaReport.startsWith(u"检查发现了问题：\n· 1 个语音或视频留言文件找不到：甲 的语音留言“a.wav”"_qs),
             qPrintable(mediaReport));
    QVERIFY2(!mediaReport.contains(u"恢复"_qs), qPrintable(mediaReport)); // missing files alone call for no restore
    QVERIFY2(mediaReport.endsWith(u"加密校验码都核对过。"_qs + version), qPrintable(mediaReport));

    // The damaged case copies the media case and puts CipherPagesBad first. The report must list
    // the three bad pages, repeat the count in its summary, and end by advising a backup followed
    // by a restore.
    BookCheck damaged = media;
    damaged.badCipherPages = 3;
    damaged.findings.prepend(Status::error(Code::CipherPagesBad, {.number = 3}));
    const QString damageReport = text::describeBookCheck(damaged);
    QVERIFY2(damageReport.contains(u"· 有 3 页数据被改动过或已损坏（加密校验不对）"_qs), qPrintable(damageReport));
    QVERIFY2(damageReport.contains(u"有 3 页的加密校验码不对。"_qs), qPrintable(damageReport));
    QVERIFY2(damageReport.endsWith(u"建议先做一个备份，再可以用菜单“工具→恢复…”从备份恢复。"_qs + version),
             qPrintable(damageReport));

    // A book that cannot be opened starts with the verdict, gives the reason with the file name,
    // and points to the restore menu.
    BookCheck closed;
    closed.verdict = BookCheck::Verdict::CannotOpen;
    closed.findings << Status::error(Code::BookKeyRefused, {.name = u"gm.mdb"_qs});
    QCOMPARE(text::describeBookCheck(closed),
             u"数据库打不开。\n密码不对，或者数据库文件 gm.mdb 的开头已损坏。\n可以用菜单“工具→恢复…”从备份恢复。"_qs + version);

    // The version once, on the last line, whatever the verdict.
    for (const BookCheck& check : {sound, media, damaged, closed}) {
        const QString report = text::describeBookCheck(check);
        QCOMPARE(report.count(u"同学录版本："_qs), 1);
        QVERIFY2(report.endsWith(version), qPrintable(report));
    }
}

void TestMessages::aBoundedTextSaysSo()
{
    // 150 copies of 甲 plus a newline and 乙 make 152 characters. The long first line is cut to 100
    // characters followed by "……", the short line is kept, and a note reports the total of 152 and
    // the limit of 100.
    const QString value = QString(150, u'甲') + u"\n乙"_qs;
    const ShownText shown = text::boundedForDisplay(value, 100);
    QVERIFY(shown.bounded);
    QCOMPARE(shown.text,
             QString(100, u'甲') + u"……\n乙\n\n（这一项共 152 个字，有的行太长，每行只显示前 100 个字。全文完整地保存在同学录中，但不能在这里修改。）"_qs);
    // Text within the limit comes back unchanged and is not marked as bounded.
    const ShownText plain = text::boundedForDisplay(u"好好学习"_qs, 100);
    QVERIFY(!plain.bounded);
    QCOMPARE(plain.text, u"好好学习"_qs);
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
