#pragma once

#include "core/common/LongText.h"
#include "core/storage/Status.h"

#include <QString>
#include <QStringList>

namespace mb {
struct BackupContents;
struct BookCheck;
} // namespace mb

// The program's own sentences, in one place: what a status says to the person using the program, and the other
// questions and reports the program shows. The logic returns codes and details; the windows speak.
namespace mb::text {

// The sentence for a status; with a cause, the sentence contains the cause's. Empty for an ok status.
QString describe(const Status& status);
template <typename T>
QString describe(const Result<T>& result)
{
    return describe(result.status());
}

// What a backup holds, as one phrase (counts of teachers, classmates, corners and files).
QString describeBackup(const BackupContents& contents);
// What a restore leaves out of the backup; empty when nothing.
QString describeIgnored(const BackupContents& contents);

// The restore from a backup, from the window's command and from the password question at start.
QString restoreTitle();                                 // 恢复
QString backupFileFilter();                             // the file dialog's filter for backups
QString backupPasswordAsked();                          // when the backup does not open with the key tried first
// What the backup holds and whether to replace the data with it.
QString restoreQuestion(const BackupContents& contents);
// What was restored; `otherKey`: the book opens with the backup's password, not the default one.
QString restoredReport(const BackupContents& contents, bool otherKey);

// The report of the command that checks the book.
QString describeBookCheck(const BookCheck& check);
// Where a damaged book finds its way back.
QString restoreHint();

// A text cut for display (see boundedForDisplay in core/common/LongText.h) with the note that says so after it.
ShownText boundedForDisplay(const QString& value, int maxLine = kMaxShownLine);
QString longTextNote(qsizetype length, int maxLine);

// The password at start and the command that changes it.
QString programTitle();                                // 同学录
QString passwordAsked();                               // the first question at start
QString passwordAskedAgain(int triesLeft);
QString passwordNotGiven();
QString passwordRefused(int tries);
QString restoreAtStartButton();                        // the password question's way out: 从备份恢复…
QString damagedAtStart(const Status& found);
QString changePasswordTitle();
QString currentPasswordAsked();
QString newPasswordAsked();
QString newPasswordAskedAgain();
QString passwordNotChanged(const QString& why);
QString currentPasswordWrong();
QString newPasswordEmpty();
QString newPasswordsDiffer();
QString newPasswordSame();
QString closeRecordsFirst();
QString passwordChanged();

// 用户手册 when the manual is there but no program of the desktop opens it.
QString manualNeedsAViewer(const QString& manual);

// The start from a program folder that holds a book this user cannot write: `bookFolder` is that folder,
// `userFolder` the user's data folder.
QString unwritableBookQuestion(const QString& bookFolder, const QString& userFolder); // Yes copies, No passes by
QString unwritableBookBesideOwn(const QString& bookFolder, const QString& userFolder); // Yes opens the user's own
QString bookCopied(const QString& userFolder);
QString bookNotCopied(const QString& userFolder, const Status& why);

// The initialise command and the start after an initialisation that did not finish.
QString initialiseQuestionText();  // "删除后文件将全部丢失，你确认吗？"
QString initialiseQuestionTitle(); // "警告"
QString initialiseDoneText();      // "请重新启动本系统"
QString initialiseDoneTitle();     // "提示"
// The error shown when a wipe left paths behind: names each of them.
QString initialiseIncompleteText(const QStringList& leftBehind);
// The question at start when an earlier initialisation left files behind.
QString unfinishedInitialisationQuestion(const QStringList& remains);

} // namespace mb::text
