/*
 * Carries out the tools-menu commands against the open book session: importing a roster, exporting
 * contacts, backing up, restoring, changing the password and checking the book. Import and export
 * run in dialogs that delete themselves on close, and a QPointer member holds each one so a
 * repeated command raises the open dialog instead of making another. Backup, restore and the check
 * run inside the command, with a progress window or busy cursor around the long step, and report
 * each outcome through the Prompt service. Restore and the password change go through the
 * releaseConnections hook before touching the book, and import and restore call dataChanged
 * afterwards so the views read the book again.
 */
#include "gui/exchange/ExchangeCommands.h"

#include "core/exchange/Backup.h"
#include "core/common/Settings.h"
#include "gui/exchange/PasswordQuestions.h"
#include "core/storage/BookSession.h"
#include "core/storage/Database.h"
#include "gui/exchange/QtExchangeServices.h"
#include "gui/exchange/RosterImportDialog.h"
#include "gui/text/Messages.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mb {

namespace {

const QString kExportTitle = QStringLiteral("导出通讯录");
const QString kBackupTitle = QStringLiteral("备份");
// The restore title and backup filter come from the text module, so the start-up restore in
// PasswordQuestions.cpp shows the same words.
const QString kRestoreTitle = text::restoreTitle();
const QString kBackupFilter = text::backupFileFilter();

// A waiting cursor for work that shows no progress of its own.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors, so each construction must be matched by exactly one restore;
    // copying is deleted so that a copy cannot restore a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// ---------------------------------------------------------------- ContactExportDialog

ContactExportDialog::ContactExportDialog(BookSession& session, Prompt& prompt, SaveDialogs& saveDialogs,
                                         QWidget* parent)
    : QDialog(parent), m_session(session), m_prompt(prompt), m_saveDialogs(saveDialogs)
{
    setWindowTitle(kExportTitle);
    auto* layout = new QVBoxLayout(this);
    vcardButton = new QRadioButton(QStringLiteral("vCard 通讯录：全部老师和同学（手机、电脑的通讯录都能导入）"), this);
    teachersButton = new QRadioButton(QStringLiteral("CSV 表格：老师名单"), this);
    classmatesButton = new QRadioButton(QStringLiteral("CSV 表格：同学名单"), this);
    // The object names let the buttons be found with findChild.
    vcardButton->setObjectName(QStringLiteral("vcardButton"));
    teachersButton->setObjectName(QStringLiteral("teachersButton"));
    classmatesButton->setObjectName(QStringLiteral("classmatesButton"));
    // vCard is the preselected format.
    vcardButton->setChecked(true);
    layout->addWidget(vcardButton);
    layout->addWidget(teachersButton);
    layout->addWidget(classmatesButton);
    auto* buttons = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("导出…"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setDefault(true);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    // The dialog closes with accept only when exportNow wrote a file; after a cancelled save
    // dialog or a failure it stays open, so another format or path can be tried.
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (exportNow())
            accept();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The three buttons share one parent and are auto-exclusive, so checking one clears the others;
// any value that is neither VCard nor TeachersCsv selects classmates.
void ContactExportDialog::setFormat(Format format)
{
    (format == Format::VCard ? vcardButton : format == Format::TeachersCsv ? teachersButton : classmatesButton)
        ->setChecked(true);
}

ContactExportDialog::Format ContactExportDialog::format() const
{
    // The buttons are read teachers first, then classmates; if neither is checked the answer is
    // VCard.
    if (teachersButton->isChecked())
        return Format::TeachersCsv;
    return classmatesButton->isChecked() ? Format::ClassmatesCsv : Format::VCard;
}

bool ContactExportDialog::exportNow()
{
    const Format chosen = format();
    const bool vcard = chosen == Format::VCard;
    // The suggested file name follows the format and is placed in the home folder, with the
    // matching filter offered in the save dialog.
    const QString name = vcard ? QStringLiteral("同学录通讯录.vcf")
                               : chosen == Format::TeachersCsv ? QStringLiteral("老师名单.csv")
                                                               : QStringLiteral("同学名单.csv");
    const std::optional<QString> path =
        m_saveDialogs.saveFile(kExportTitle, vcard ? QStringLiteral("vCard 通讯录 (*.vcf)") : QStringLiteral("CSV 表格 (*.csv)"),
                               QDir::homePath() + QLatin1Char('/') + name);
    // A cancelled save dialog writes nothing and shows no message.
    if (!path)
        return false;
    // The export reads through its own connection from the session; if it cannot open, the failure
    // is reported as critical.
    Result<Database> db = m_session.openConnection();
    if (!db) {
        m_prompt.message(text::describe(db), kExportTitle, Prompt::Icon::Critical);
        return false;
    }
    // The progress window closes when the work ends, so that the result is the only window left.
    Result<int> written = [&] {
        ProgressWindow progress(this, QStringLiteral("正在导出……"));
        // The callback turns the exporter's int counts into qint64 for update, and it answers
        // false once Cancel is pressed.
        const ExportProgress step = progress.callback<int, int>();
        // vCard takes every teacher and classmate, while a CSV takes one PersonKind; for example,
        // TeachersCsv calls exportRosterCsv with PersonKind::Teacher and the chosen path.
        return vcard ? exportVCard(db.value(), *path, step)
                     : exportRosterCsv(db.value(),
                                       chosen == Format::TeachersCsv ? PersonKind::Teacher : PersonKind::Classmate,
                                       *path, step);
    }();
    if (!written) {
        m_prompt.message(text::describe(written), kExportTitle, Prompt::Icon::Warning);
        return false;
    }
    // The count is the number of people written; the path is shown with the platform's own
    // separators.
    m_prompt.message(QStringLiteral("已导出 %1 人到 %2").arg(written.value()).arg(QDir::toNativeSeparators(*path)),
                     kExportTitle, Prompt::Icon::Information);
    return true;
}

// ---------------------------------------------------------------- ExchangeCommands

ExchangeCommands::ExchangeCommands(QWidget* window, BookSession& session, Services services, Hooks hooks)
    : QObject(window), m_window(window), m_session(session), m_services(services), m_hooks(std::move(hooks))
{
}

void ExchangeCommands::importRoster()
{
    if (m_import) {
        m_import->raise();
        return;
    }
    // The import dialog starts on classmates. WA_DeleteOnClose frees it when it closes, which
    // nulls m_import, so the next call builds a fresh one.
    m_import = new RosterImportDialog(m_session, PersonKind::Classmate, m_services.prompt,
                                      m_services.dialogs, m_services.saveDialogs, m_window);
    m_import->setAttribute(Qt::WA_DeleteOnClose);
    // Every imported signal calls dataChanged, when that hook is set, so the views read the book
    // again.
    connect(m_import, &RosterImportDialog::imported, this, [this] {
        if (m_hooks.dataChanged)
            m_hooks.dataChanged();
    });
    // open returns at once, so chooseFile asks for the file immediately after the dialog is shown.
    m_import->open();
    m_import->chooseFile();
}

void ExchangeCommands::exportContacts()
{
    if (m_export) {
        m_export->raise();
        return;
    }
    // Same lifetime as the import dialog: deleted on close, and m_export then becomes null.
    m_export = new ContactExportDialog(m_session, m_services.prompt, m_services.saveDialogs, m_window);
    m_export->setAttribute(Qt::WA_DeleteOnClose);
    m_export->open();
}

void ExchangeCommands::backup()
{
    // The suggested name carries today's date as eight digits, year, month and day, in the home
    // folder.
    const QString suggested = QDir::homePath() +
                              QStringLiteral("/同学录备份-%1.mbk").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const std::optional<QString> target = m_services.saveDialogs.saveFile(kBackupTitle, kBackupFilter, suggested);
    if (!target)
        return;
    // The progress window lives only inside the lambda, so it is gone before the result message
    // appears.
    Result<BackupContents> made = [&] {
        ProgressWindow progress(m_window, QStringLiteral("正在备份……"));
        return writeBackup(m_session, *target, progress.callback<qint64, qint64>());
    }();
    if (!made) {
        m_services.prompt.message(text::describe(made), kBackupTitle, Prompt::Icon::Warning);
        return;
    }
    m_services.prompt.message(QStringLiteral("备份已做好：%1\n其中有%2。\n备份用现在的密码加密，恢复时要用这个密码。")
                                  .arg(QDir::toNativeSeparators(*target), text::describeBackup(made.value())),
                              kBackupTitle, Prompt::Icon::Information);
}

// Order matters: the backup is inspected and confirmed before any connection is released, so a
// cancel or a bad file leaves the views open.
void ExchangeCommands::restore()
{
    const std::optional<QString> source = m_services.dialogs.openFile(kRestoreTitle, kBackupFilter, QDir::homePath());
    if (!source)
        return;
    // Empty while the backup opens with the book's own key, which only the session holds.
    std::optional<QString> password;
    bool keyRefused = false;
    Result<BackupContents> checked = [&] {
        BusyCursor busy;
        // The first look uses the session's key; keyRefused is set when that key does not open the
        // backup.
        return inspectBackup(m_session, *source, &keyRefused);
    }();
    // The loop asks again while each typed password is refused; it ends when the backup opens,
    // when another error occurs, or when the question is cancelled, which ends the command.
    while (!checked && keyRefused) {
        const std::optional<QString> typed = m_services.passwordEntry.password(
            kRestoreTitle, text::backupPasswordAsked());
        if (!typed)
            return;
        password = *typed;
        // The busy cursor is scoped to one iteration, so it is restored before the next password
        // question.
        BusyCursor busy;
        checked = inspectBackup(*source, *password, &keyRefused);
    }
    if (!checked) {
        m_services.prompt.message(text::describe(checked), kRestoreTitle, Prompt::Icon::Warning);
        return;
    }
    const Prompt::Answer sure = m_services.prompt.question(
        text::restoreQuestion(checked.value()), kRestoreTitle, Prompt::Icon::Warning, Prompt::Answer::No);
    if (sure != Prompt::Answer::Yes)
        return;
    // Without the hook the restore goes on; with it, a false answer means an edit is still
    // pending, and the book is left untouched.
    if (m_hooks.releaseConnections && !m_hooks.releaseConnections()) {
        m_services.prompt.message(QStringLiteral("请先保存或取消正在编辑的记录，再恢复。"), kRestoreTitle,
                                  Prompt::Icon::Information);
        return;
    }
    Result<BackupContents> restored = [&] {
        ProgressWindow progress(m_window, QStringLiteral("正在恢复……"));
        // An empty password tells restoreBackup to use the session's own key, as in the first
        // inspection.
        return restoreBackup(m_session, *source, password, {}, progress.callback<qint64, qint64>());
    }();
    if (!restored) {
        m_services.prompt.message(text::describe(restored), kRestoreTitle, Prompt::Icon::Critical);
        return;
    }
    if (m_hooks.dataChanged)
        m_hooks.dataChanged();
    // The report mentions the book's own password when the session no longer holds the default
    // one.
    m_services.prompt.message(text::restoredReport(restored.value(), !m_session.hasKey(defaultDatabasePassword())),
                              kRestoreTitle, Prompt::Icon::Information);
}

// The result is discarded because the command reports every outcome itself.
void ExchangeCommands::changePassword()
{
    (void)changePasswordCommand(m_services.prompt, m_services.passwordEntry, m_session, m_hooks.releaseConnections);
}

void ExchangeCommands::checkBook()
{
    const BookCheck check = [&] {
        BusyCursor busy;
        return mb::checkBook(m_session);
    }();
    // A Sound verdict is shown as information; any other verdict is shown as a warning.
    m_services.prompt.message(text::describeBookCheck(check), QStringLiteral("检查数据"),
                              check.verdict == BookCheck::Verdict::Sound ? Prompt::Icon::Information
                                                                         : Prompt::Icon::Warning);
}

} // namespace mb
