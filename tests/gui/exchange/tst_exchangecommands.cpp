/*
 * Drives the roster import dialog with its preview, checks, import and photo matching, and the
 * window's exchange commands: contact export, backup, restore, password change and the book check,
 * plus the real Qt password box. Commands wraps ExchangeCommands with scripted prompts, file
 * dialogs, save dialogs and password entry, counts each call of its two hooks and notes any box
 * shown while a progress window is still open. Tests queue answers on those fakes before running a
 * command, then read the book back through f.column and the recorded boxes.
 */
#include "core/common/Contrast.h"
#include "FakeExchangeServices.h"
#include "Jpeg.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"

#include "core/exchange/Backup.h"
#include "gui/exchange/ExchangeCommands.h"
#include "gui/commands/ToolsController.h"
#include "gui/exchange/QtExchangeServices.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/exchange/RosterImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QRadioButton>
#include <QStringEncoder>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTest>

using namespace mb;

namespace {

QStringList items(const QListWidget* list)
{
    // Collects the item texts in order so a whole list can be compared at once.
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The window's commands with scripted dialogs; the hooks do what the main window does.
struct Commands {
    MainWindowFixture& f;
    FakeSaveDialogs saveDialogs;
    FakePasswordEntry entry;
    int released = 0;
    int refreshed = 0;
    std::unique_ptr<ExchangeCommands> commands;
    QStringList shownOverProgress; // boxes that came up while a progress window was still there

    explicit Commands(MainWindowFixture& fixture) : f(fixture)
    {
        // The hook runs as each box is recorded; if a progress window is still a child of the main
        // window then, the box's text is kept, and tests require this list to stay empty.
        f.prompt.whenShown = [this](const FakePrompt::Shown& box) {
            if (!f.w().findChildren<QProgressDialog*>().isEmpty())
                shownOverProgress << box.text;
        };
        // The hooks capture this, so the struct must stay where it is while commands exists.
        commands = std::make_unique<ExchangeCommands>(
            &f.w(), f.w().session(), ExchangeCommands::Services{f.prompt, f.dialogs, saveDialogs, entry},
            ExchangeCommands::Hooks{[this] {
                                        // Counts releases and closes all of the window's
                                        // connections before returning true; the second hook
                                        // counts refreshes.
                                        ++released;
                                        f.w().closeAllConnections();
                                        return true;
                                    },
                                    [this] { ++refreshed; }});
    }
};

} // namespace

class TestExchangeCommands : public QObject {
    Q_OBJECT
private slots:
    void importDialogPreviewsChecksAndImports();
    void importDialogOffersToLeaveOutBadValues_data();
    void importDialogOffersToLeaveOutBadValues();
    void importDialogListsSomeOfALargeRoster();
    void exportDialogWritesTheChosenFormat();
    void backupAndRestoreThroughTheWindow();
    void restoreAsksForTheBackupsPassword();
    void restoreWithTheDirectoryOpenReloadsIt();
    void passwordChangeReachesTheHooks();
    void checkSaysTheBookIsSound();
    void passwordBoxAnswersEachWay_data();
    void passwordBoxAnswersEachWay();
};

void TestExchangeCommands::importDialogPreviewsChecksAndImports()
{
    MainWindowFixture f;
    f.insert(u"class"_qs, {{u"姓名"_qs, u"李四"_qs}});
    FakeSaveDialogs saveDialogs;
    // The file is written in GB18030, not UTF-8, so the dialog must read that encoding to find the
    // Chinese headers and names.
    QStringEncoder gb("GB18030");
    const QString csv = writeFile(f.dir.path(), u"roster.csv"_qs,
                                  gb(u"名字,性别,出生日期,班级\r\n张三,男,1990/3/7,一班\r\n王五,女,1990-13-45,一班\r\n李四,男,,二班\r\n"_qs));
    f.dialogs.files.enqueue(csv);
    RosterImportDialog dialog(f.w().session(), PersonKind::Classmate, f.prompt, f.dialogs, saveDialogs);
    int imported = 0;
    connect(&dialog, &RosterImportDialog::imported, &dialog, [&](int n) { imported += n; });
    dialog.chooseFile();

    QVERIFY(dialog.headerBox->isChecked());
    QCOMPARE(dialog.previewTable->rowCount(), 4); // the field choices and three people
    QCOMPARE(dialog.previewTable->item(1, 0)->text(), u"张三"_qs);
    const QStringList chosen{qobject_cast<QComboBox*>(dialog.previewTable->cellWidget(0, 0))->currentText(),
                             qobject_cast<QComboBox*>(dialog.previewTable->cellWidget(0, 2))->currentText(),
                             qobject_cast<QComboBox*>(dialog.previewTable->cellWidget(0, 3))->currentText()};
    // 名字 is matched to 姓名 and 出生日期 to 生日, while 班级 finds no match and is left out.
    QCOMPARE(chosen, (QStringList{u"姓名"_qs, u"生日"_qs, u"（不导入）"_qs}));
    QCOMPARE(items(dialog.problemList),
             (QStringList{u"第 3 行：“生日”不是有效的日期：请按 年-月-日 填写，例如 1985-3-7。不导入“生日”也可以导入这个人"_qs,
                          u"第 4 行：“李四”已经有了"_qs}));

    // The same rows stand out in the preview; a sound row does not.
    QCOMPARE(dialog.previewTable->item(2, 1)->toolTip(), u"“生日”不是有效的日期：请按 年-月-日 填写，例如 1985-3-7"_qs);
    QVERIFY(dialog.previewTable->item(3, 0)->toolTip().contains(u"已经有了"_qs));
    QVERIFY(dialog.previewTable->item(1, 0)->toolTip().isEmpty());
    QCOMPARE(dialog.previewTable->item(1, 0)->background().style(), Qt::NoBrush);
    // The date error and the duplicate name get different background colours.
    QVERIFY(dialog.previewTable->item(2, 3)->background().color() != dialog.previewTable->item(3, 3)->background().color());
    // Their text reads on their light colours whatever the desktop's palette.
    for (int r : {2, 3}) {
        const QTableWidgetItem* item = dialog.previewTable->item(r, 3);
        QCOMPARE(item->foreground().style(), Qt::SolidPattern);
        // The marked cells set their text colour themselves, and it must reach a contrast ratio of
        // at least 4.5 against the cell's background.
        QVERIFY(contrastRatio(item->foreground().color(), item->background().color()) >= 4.5);
    }
    QCOMPARE(dialog.previewTable->item(1, 0)->foreground().style(), Qt::NoBrush);

    // The user maps 班级 to 备注 through its choice box: the rows are checked again.
    auto* fourth = qobject_cast<QComboBox*>(dialog.previewTable->cellWidget(0, 3));
    fourth->setCurrentIndex(fourth->findData(u"备注"_qs));
    // Changing the choice box updates plan() at once.
    QCOMPARE(dialog.plan().columns.last(), u"备注"_qs);

    // Skipping the row with the error is the user's choice: Cancel imports nothing.
    f.prompt.answers.enqueue(Prompt::Answer::Cancel);
    // Cancel makes importRows return false, and the book keeps only 李四.
    QVERIFY(!dialog.importRows());
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), QVariantList{u"李四"_qs});
    // No skips the row in error: 张三 is added, 王五 left out and 李四 skipped as a duplicate, so one
    // person is imported.
    f.prompt.answers.enqueue(Prompt::Answer::No);
    QTest::mouseClick(dialog.importButton, Qt::LeftButton);
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), (QVariantList{u"李四"_qs, u"张三"_qs}));
    QCOMPARE(f.column(u"class"_qs, u"备注"_qs).last(), QVariant(u"一班"_qs));
    QCOMPARE(imported, 1);
    QVERIFY(f.prompt.messages().last().text.contains(u"导入了 1 人"_qs));
    QVERIFY(f.prompt.messages().last().text.contains(u"跳过已有同名的 1 人"_qs));

    // Photos afterwards, from a folder.
    QTemporaryDir photos;
    const QByteArray zhang = makeJpeg(12, 16);
    writeFile(photos.path(), u"张三.jpg"_qs, zhang);
    writeFile(photos.path(), u"赵六.jpg"_qs, makeJpeg(4, 4));
    // The folder comes from the save-dialogs fake; Yes answers the question that lists which
    // photos match a person.
    saveDialogs.folders.enqueue(photos.path());
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    QTest::mouseClick(dialog.photoButton, Qt::LeftButton);
    const QString listed = f.prompt.questions().last().text;
    QVERIFY2(listed.contains(u"对上的 1 张：张三"_qs) && listed.contains(u"没有这个人的 1 张：赵六.jpg"_qs), qPrintable(listed));
    // The matched photo is stored byte for byte; 赵六 has no row in the book and is only reported.
    QCOMPARE(f.column(u"class"_qs, u"照片"_qs).last().toByteArray(), zhang);
    QVERIFY(f.prompt.messages().last().text.contains(u"存入了 1 张照片"_qs));

    // A file that is no roster is reported and changes nothing.
    QVERIFY(!dialog.loadFile(writeFile(f.dir.path(), u"empty.csv"_qs, QByteArray())));
    QVERIFY(f.prompt.messages().last().text.contains(u"空的"_qs));
}

void TestExchangeCommands::importDialogOffersToLeaveOutBadValues_data()
{
    QTest::addColumn<int>("answer"); // Prompt::Answer
    QTest::newRow("cancel") << int(Prompt::Answer::Cancel);
    QTest::newRow("skip every row in error") << int(Prompt::Answer::No);
    QTest::newRow("import without the bad values") << int(Prompt::Answer::Yes);
}

void TestExchangeCommands::importDialogOffersToLeaveOutBadValues()
{
    QFETCH(int, answer);
    MainWindowFixture f;
    FakeSaveDialogs saveDialogs;
    // 201 characters, one more than the 200 the maxim column allows, as the expected message
    // states.
    const QString maxim = QString(201, u'格');
    // Rows: 张三 is sound, 王五 has an impossible date, 赵六 has three bad values, 钱七 a maxim too long,
    // and an eleven-character name cannot be left out.
    QString csv = u"姓名,性别,生日,手机,人生格言\n"_qs
                  u"张三,男,1990-3-7,139,\n"_qs
                  u"王五,女,2007/2/30,,\n"_qs
                  u"赵六,不男不女的,去年,1234567890123456,\n"_qs
                  u"钱七,男,,,"_qs + maxim + u"\n"_qs
                  u"一二三四五六七八九十一,男,2007/2/30,,\n"_qs;
    for (int i = 1; i <= 20; ++i)
        csv += u"同学%1,女,1990-2-30,,\n"_qs.arg(i, 2, 10, QLatin1Char('0'));
    f.dialogs.files.enqueue(writeFile(f.dir.path(), u"roster.csv"_qs, csv.toUtf8()));
    RosterImportDialog dialog(f.w().session(), PersonKind::Classmate, f.prompt, f.dialogs, saveDialogs);
    int imported = 0;
    connect(&dialog, &RosterImportDialog::imported, &dialog, [&](int n) { imported += n; });
    dialog.chooseFile();

    // Each row that can go in without its bad values says so, with every value it would lose; a bad name cannot.
    const QStringList problems = items(dialog.problemList);
    // 24 problems: the four rows named above plus the twenty date rows; 张三 is the only sound row.
    QCOMPARE(problems.size(), 24);
    QCOMPARE(problems[0], u"第 3 行：“生日”不是有效的日期：请按 年-月-日 填写，例如 1985-3-7。不导入“生日”也可以导入这个人"_qs);
    QCOMPARE(problems[1], u"第 4 行：“性别”的内容过长：最多 4 个字符，现在是 5 个；"
                          "“生日”不是有效的日期：请按 年-月-日 填写，例如 1985-3-7；"
                          "“手机”的内容过长：最多 15 个字符，现在是 16 个。不导入“性别”、“生日”、“手机”也可以导入这个人"_qs);
    QCOMPARE(problems[2], u"第 5 行：“人生格言”的内容过长：最多 200 个字符，现在是 201 个。不导入“人生格言”也可以导入这个人"_qs);
    QCOMPARE(problems[3], u"第 6 行：“姓名”的内容过长：最多 10 个字符，现在是 11 个"_qs);

    const int messagesBefore = int(f.prompt.messages().size());
    f.prompt.answers.enqueue(Prompt::Answer(answer));
    const bool done = dialog.importRows();
    const FakePrompt::Shown asked = f.prompt.questions().last();
    QCOMPARE(asked.title, u"导入名单"_qs);
    QCOMPARE(asked.defaultButton, Prompt::Answer::Yes);
    // Of the 24 rows in error, 23 can go in without their bad values; only the row with the long
    // name cannot.
    QCOMPARE(asked.text, u"有 24 行有错误（见列表），其中 23 行不导入有问题的内容也可以导入这个人。\n"
                         "选“是”：导入这 23 人，有问题的内容不导入；\n"
                         "选“否”：跳过所有有错误的行，只导入其余的人；\n"
                         "选“取消”：这次不导入。"_qs);

    const QVariantList names = f.column(u"class"_qs, u"姓名"_qs);
    if (Prompt::Answer(answer) == Prompt::Answer::Cancel) {
        QVERIFY(!done);
        QVERIFY(names.isEmpty());
        QCOMPARE(imported, 0);
        QCOMPARE(f.prompt.messages().size(), messagesBefore);
        return;
    }
    QVERIFY(done);
    const QString result = f.prompt.messages().last().text;
    if (Prompt::Answer(answer) == Prompt::Answer::No) {
        QCOMPARE(names, QVariantList{u"张三"_qs});
        QCOMPARE(imported, 1);
        // No imports only 张三 and skips all 24 rows in error.
        QCOMPARE(result, u"导入了 1 人。\n跳过有错误的 24 行。"_qs);
        return;
    }

    // Yes imports 张三 and the 23 rows without their bad values, 24 people, while the long name
    // stays out.
    QCOMPARE(imported, 24);
    QCOMPARE(names.size(), 24);
    QVERIFY(!names.contains(u"一二三四五六七八九十一"_qs));
    const auto valueOf = [&](const QString& name, const QString& column) {
        return f.column(u"class"_qs, column).value(int(names.indexOf(name)));
    };
    // The date 1990-3-7 is stored as 1990-03-07.
    QCOMPARE(valueOf(u"张三"_qs, u"生日"_qs), QVariant(u"1990-03-07"_qs));
    QCOMPARE(valueOf(u"张三"_qs, u"手机"_qs), QVariant(u"139"_qs));
    QCOMPARE(valueOf(u"王五"_qs, u"性别"_qs), QVariant(u"女"_qs));
    QVERIFY(valueOf(u"王五"_qs, u"生日"_qs).isNull());
    for (const QString& column : {u"性别"_qs, u"生日"_qs, u"手机"_qs})
        QVERIFY2(valueOf(u"赵六"_qs, column).isNull(), qPrintable(column));
    QCOMPARE(valueOf(u"钱七"_qs, u"性别"_qs), QVariant(u"男"_qs));
    QVERIFY(valueOf(u"钱七"_qs, u"人生格言"_qs).isNull());

    // The first twenty values left out are named, a long one cut short; the rest are counted.
    QStringList expected{u"导入了 24 人。"_qs, u"跳过有错误的 1 行。"_qs, u"去掉有问题的内容后导入的 23 人，没有导入的内容如下："_qs,
                         u"第 3 行 王五：生日“2007/2/30”"_qs, u"第 4 行 赵六：性别“不男不女的”"_qs,
                         u"第 4 行 赵六：生日“去年”"_qs, u"第 4 行 赵六：手机“1234567890123456”"_qs,
                         u"第 5 行 钱七：人生格言“"_qs + QString(30, u'格') + u"…”"_qs};
    for (int i = 1; i <= 15; ++i)
        expected << u"第 %1 行 同学%2：生日“1990-2-30”"_qs.arg(i + 6).arg(i, 2, 10, QLatin1Char('0'));
    expected << u"……另有 5 项没有列出。"_qs;
    QCOMPARE(result.split(u'\n'), expected);
}

// A roster larger than the preview and than the problem list: the dialog shows the first rows, lists the first
// problems and counts the rest, checks again after the import without holding the window up, and refuses a file
// saved again since its check.
void TestExchangeCommands::importDialogListsSomeOfALargeRoster()
{
    MainWindowFixture f;
    f.insert(u"class"_qs, {{u"姓名"_qs, u"同学0"_qs}});
    FakeSaveDialogs saveDialogs;
    // Five sound rows and 1200 with an impossible date; 同学0 is already in the book, so the first
    // row is a duplicate.
    constexpr int kSound = 5;
    constexpr int kBadDate = 1200;
    QString csv = u"姓名,性别,生日\n"_qs;
    for (int i = 0; i < kSound + kBadDate; ++i)
        csv += u"同学%1,女,%2\n"_qs.arg(i).arg(i < kSound ? u"1990-3-7"_qs : u"1990-2-30"_qs);
    const QString path = writeFile(f.dir.path(), u"roster.csv"_qs, csv.toUtf8());
    f.dialogs.files.enqueue(path);
    RosterImportDialog dialog(f.w().session(), PersonKind::Classmate, f.prompt, f.dialogs, saveDialogs);
    dialog.chooseFile();

    // 1206 lines: the header and 1205 rows.
    QVERIFY2(dialog.fileLabel->text().contains(u"1206 行"_qs), qPrintable(dialog.fileLabel->text()));
    QCOMPARE(dialog.previewTable->rowCount(), 21); // the field choices and the first twenty people
    QCOMPARE(dialog.previewTable->item(20, 0)->text(), u"同学19"_qs);
    // 1205 people, 1200 rows in error, and one duplicate, 同学0.
    QCOMPARE(dialog.summaryLabel->text(), u"共 1205 人：有错误 1200 行，同名 1 人"_qs);
    const QStringList problems = items(dialog.problemList);
    // A thousand problems are listed and a last line counts the other 201: 1201 in all, the 1200
    // dates and the duplicate.
    QCOMPARE(problems.size(), 1001);
    QCOMPARE(problems.first(), u"第 2 行：“同学0”已经有了"_qs);
    QVERIFY(problems[999].startsWith(u"第 1005 行："_qs));
    QCOMPARE(problems.last(), u"……另有 201 行有问题，没有列出。"_qs);
    // Rows of the preview beyond the first problems are marked as well.
    QVERIFY(!dialog.previewTable->item(20, 2)->toolTip().isEmpty());

    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    QVERIFY(dialog.importRows());
    // The one person already there, four new sound rows (同学0 is skipped) and 1200 rows stored
    // without their dates.
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs).size(), 1 + kSound - 1 + kBadDate);
    const QString result = f.prompt.messages().last().text;
    // 1204 imported and one duplicate skipped; twenty left-out values are named and 1180 of the
    // 1200 only counted.
    QVERIFY2(result.contains(u"导入了 1204 人。"_qs) && result.contains(u"跳过已有同名的 1 人。"_qs) &&
                 result.contains(u"……另有 1180 项没有列出。"_qs),
             qPrintable(result));
    // Checked again on a worker: every name is in the book now.
    QVERIFY(!dialog.importButton->isEnabled());
    // The new check runs on a worker and keeps import disabled until it ends; QTRY_COMPARE waits
    // for its summary.
    QTRY_COMPARE(dialog.summaryLabel->text(), u"共 1205 人：有错误 1200 行，同名 5 人"_qs);
    QVERIFY(dialog.importButton->isEnabled());

    // Saved again after the check: refused, nothing stored, and the file as it is now is shown.
    csv.replace(u"同学1,"_qs, u"新同学,"_qs);
    writeFile(path, csv.toUtf8());
    const int messages = int(f.prompt.messages().size());
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    QVERIFY(!dialog.importRows());
    QCOMPARE(f.prompt.messages().size(), messages + 1);
    QVERIFY2(f.prompt.messages().last().text.contains(u"改动过"_qs), qPrintable(f.prompt.messages().last().text));
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs).size(), 1 + kSound - 1 + kBadDate);
    QCOMPARE(dialog.previewTable->item(2, 0)->text(), u"新同学"_qs);
    // After the refusal the preview holds the file as it is now: 新同学 in row 2, and one duplicate
    // fewer.
    QCOMPARE(dialog.summaryLabel->text(), u"共 1205 人：有错误 1200 行，同名 4 人"_qs);

    // Saved again before a check that a new choice of column starts: the preview shows what is checked.
    csv.replace(u"同学2,"_qs, u"另一个同学,"_qs);
    writeFile(path, csv.toUtf8());
    // setMapping starts a new check after the file was changed again, so the preview and summary
    // must show the newer file.
    dialog.setMapping(1, QString());
    QCOMPARE(dialog.previewTable->item(3, 0)->text(), u"另一个同学"_qs);
    QCOMPARE(dialog.summaryLabel->text(), u"共 1205 人：有错误 1200 行，同名 3 人"_qs);
}

void TestExchangeCommands::exportDialogWritesTheChosenFormat()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
    Commands c(f);
    // exportContacts opens a dialog that stays reachable through exportDialog until it is closed.
    c.commands->exportContacts();
    ContactExportDialog* dialog = c.commands->exportDialog();
    QVERIFY(dialog && dialog->isVisible());
    QTemporaryDir out;
    c.saveDialogs.files.enqueue(out.filePath(u"t.csv"_qs));
    dialog->teachersButton->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"exportButton"_qs), Qt::LeftButton);
    QVERIFY(readBytes(out.filePath(u"t.csv"_qs)).contains(u"王老师"_qs.toUtf8()));
    QVERIFY(f.prompt.messages().last().text.contains(u"已导出 1 人"_qs));
    // The closed dialog is deleted later, so QTRY waits until exportDialog gives null.
    QTRY_VERIFY(c.commands->exportDialog() == nullptr); // closed, and deleted with it
    QCOMPARE(c.shownOverProgress, QStringList());

    // A cancelled save dialog writes nothing and keeps the dialog open.
    c.commands->exportContacts();
    // The save-dialogs fake has no answer left, which it gives as a cancel, so exportNow returns
    // false and only t.csv exists.
    QVERIFY(!c.commands->exportDialog()->exportNow());
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{u"t.csv"_qs});
}

void TestExchangeCommands::backupAndRestoreThroughTheWindow()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"备份前"_qs}});
    Commands c(f);
    QTemporaryDir out;
    const QString target = out.filePath(u"b.mbk"_qs);
    c.saveDialogs.files.enqueue(target);
    c.commands->backup();
    QVERIFY2(f.prompt.messages().last().text.contains(u"备份已做好"_qs), qPrintable(f.prompt.messages().last().text));
    // Someone planted a trigger in the backup with the sqlcipher shell: it is left out, and the user is told.
    {
        // The backup opens as a database with the default password, which lets the test add a
        // trigger to it.
        Result<Database> planted = Database::open(target, defaultDatabasePassword());
        QVERIFY(planted.isOk());
        QVERIFY(planted->exec(u"CREATE TRIGGER wipe AFTER INSERT ON teacher BEGIN DELETE FROM class; END"_qs));
    }

    // The teacher view is open on a book that changes after the backup.
    f.w().mnuteacher->trigger();
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"备份后"_qs}});

    // Restore: the confirmation's No changes nothing.
    f.dialogs.files.enqueue(target);
    f.prompt.answers.enqueue(Prompt::Answer::No);
    c.commands->restore();
    // Answering No leaves both teachers in the book and releases no connections.
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs).size(), 2);
    QCOMPARE(c.released, 0);

    f.dialogs.files.enqueue(target);
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    c.commands->restore();
    // The confirmation names the backup's counts and the trigger it will leave out.
    QVERIFY(f.prompt.questions().last().text.contains(u"老师 1 位"_qs));
    QVERIFY(f.prompt.questions().last().text.contains(u"恢复时不会取用：触发器“wipe”"_qs));
    QVERIFY2(f.prompt.messages().last().text.contains(u"已从备份恢复：老师 1 位，同学 0 位"_qs),
             qPrintable(f.prompt.messages().last().text));
    QVERIFY(f.prompt.messages().last().text.contains(u"触发器“wipe”"_qs));
    // One restore released the connections once and refreshed once, and the book again holds only
    // the teacher from before the backup.
    QCOMPARE(c.released, 1);
    QCOMPARE(c.refreshed, 1);
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), QVariantList{u"备份前"_qs});
    // Each result stood alone: its progress window had closed with the work.
    QCOMPARE(c.shownOverProgress, QStringList());
    // The view opens again on the restored book.
    f.w().mnuteacher->trigger();
    QCOMPARE(f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text1"_qs)->text(), u"备份前"_qs);
}

void TestExchangeCommands::restoreAsksForTheBackupsPassword()
{
    MainWindowFixture f;
    Commands c(f);
    QTemporaryDir out;
    const QString target = out.filePath(u"b.mbk"_qs);
    c.saveDialogs.files.enqueue(target);
    c.commands->backup();
    // The password is changed after the backup was made.
    c.entry.answers << defaultDatabasePassword() << u"新的"_qs << u"新的"_qs;
    c.commands->changePassword();
    QVERIFY(f.w().session().hasKey(u"新的"_qs));

    // Cancelling the question for the backup's password ends the restore quietly.
    const int shown = int(f.prompt.shown.size());
    f.dialogs.files.enqueue(target);
    c.commands->restore();
    QCOMPARE(f.prompt.shown.size(), shown);
    QVERIFY(c.entry.asked.last().contains(u"做备份时的密码"_qs));

    f.dialogs.files.enqueue(target);
    // A wrong password first, then the right one; the restore must ask again after the wrong
    // answer.
    c.entry.answers << u"错的"_qs << defaultDatabasePassword();
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    c.commands->restore();
    QVERIFY2(f.prompt.messages().last().text.contains(u"已从备份恢复"_qs), qPrintable(f.prompt.messages().last().text));
    // After the restore the session uses the backup's password and the database file opens with
    // it.
    QVERIFY(f.w().session().hasKey(defaultDatabasePassword()));
    QVERIFY(Database::open(f.w().paths().database(), defaultDatabasePassword()).isOk());
}

// Through the main window's own command: the open directory reads the restored book, its search kept, and
// nothing else is said.
void TestExchangeCommands::restoreWithTheDirectoryOpenReloadsIt()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王老师"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}});
    QTemporaryDir out;
    const QString backup = out.filePath(u"b.mbk"_qs);
    // The backup is written before 王小红 is added, so the restore drops her.
    QVERIFY(writeBackup(f.w().session(), backup).isOk());
    f.insert(u"class"_qs, {{u"姓名"_qs, u"王小红"_qs}});
    f.w().tools().actionDirectory->trigger();
    DirectoryWindow* directory = f.w().directoryWindow();
    QVERIFY(directory);
    directory->searchBox->setText(u"wang"_qs);
    // The search wang lists all three people before the restore.
    QCOMPARE(directory->listed().size(), 3);

    f.dialogs.files.enqueue(backup);
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().tools().actionRestore->trigger();
    QCOMPARE(f.prompt.questions().size(), 1);
    QCOMPARE(f.prompt.messages().size(), 1);
    QVERIFY2(f.prompt.messages()[0].text.startsWith(u"已从备份恢复"_qs), qPrintable(f.prompt.messages()[0].text));
    QCOMPARE(f.w().directoryWindow(), directory);
    QCOMPARE(directory->searchBox->text(), u"wang"_qs);
    // The same window and search now list two: 王小红 was not in the backup.
    QCOMPARE(directory->listed().size(), 2);
    // It reads through a connection of its own to the restored book: a later save shows up in it.
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    f.w().view(RecordKind::Classmate)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"王小刚"_qs);
    f.w().mnuok->trigger();
    // A classmate saved after the restore appears in the directory without reopening it.
    QCOMPARE(directory->listed().size(), 3);
}

void TestExchangeCommands::passwordChangeReachesTheHooks()
{
    MainWindowFixture f;
    f.w().mnustudent->trigger();
    Commands c(f);
    c.entry.answers << defaultDatabasePassword() << u"甲乙"_qs << u"甲乙"_qs;
    c.commands->changePassword();
    // The change went through and released the connections once.
    QCOMPARE(c.released, 1);
    QVERIFY(f.w().session().hasKey(u"甲乙"_qs));
    QVERIFY(Database::open(f.w().paths().database(), u"甲乙"_qs).isOk());
    // Cancelled at the first question: nothing happens.
    c.commands->changePassword();
    QCOMPARE(c.released, 1);
    QVERIFY(f.w().session().hasKey(u"甲乙"_qs));
}

void TestExchangeCommands::checkSaysTheBookIsSound()
{
    MainWindowFixture f;
    f.insert(u"class"_qs, {{u"姓名"_qs, u"张三"_qs}});
    Commands c(f);
    c.commands->checkBook();
    // The check reports with an information box, naming the one classmate.
    QCOMPARE(f.prompt.messages().last().icon, Prompt::Icon::Information);
    QVERIFY(f.prompt.messages().last().text.contains(u"数据完好"_qs));
    QVERIFY(f.prompt.messages().last().text.contains(u"同学 1 位"_qs));
}

void TestExchangeCommands::passwordBoxAnswersEachWay_data()
{
    QTest::addColumn<QString>("press"); // "ok", "cancel", "other"
    QTest::addColumn<int>("choice");    // PasswordEntry::Answer::Choice
    QTest::newRow("a password typed") << u"ok"_qs << int(PasswordEntry::Answer::Choice::Password);
    QTest::newRow("cancelled") << u"cancel"_qs << int(PasswordEntry::Answer::Choice::Cancel);
    QTest::newRow("the further button") << u"other"_qs << int(PasswordEntry::Answer::Choice::Other);
}

void TestExchangeCommands::passwordBoxAnswersEachWay()
{
    QFETCH(QString, press);
    QFETCH(int, choice);
    QtPasswordEntry entry;
    QStringList buttons;
    bool hidden = false;
    // The box is modal: it is answered from the event loop it runs.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        hidden = dialog->textEchoMode() == QLineEdit::Password;
        auto* box = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        if (press == u"other"_qs) {
            dialog->findChild<QPushButton*>(u"otherChoiceButton"_qs)->click();
        } else if (press == u"ok"_qs) {
            dialog->setTextValue(u"秘密"_qs);
            box->button(QDialogButtonBox::Ok)->click();
        } else {
            box->button(QDialogButtonBox::Cancel)->click();
        }
    });
    const PasswordEntry::Answer answer = entry.passwordOrOther(u"同学录"_qs, u"请输入密码："_qs, u"从备份恢复…"_qs);
    QVERIFY(hidden);
    QVERIFY2(buttons.contains(u"从备份恢复…"_qs), qPrintable(buttons.join(u',')));
    // Three buttons: OK, Cancel and the further choice.
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(int(answer.choice), choice);
    // Only an OK answer carries the typed password; cancel and the further button give an empty
    // one.
    QCOMPARE(answer.password, press == u"ok"_qs ? u"秘密"_qs : QString());
}

QTEST_MAIN(TestExchangeCommands)
#include "tst_exchangecommands.moc"
