/*
 * Lets the user pick classmates from the book plus names not yet in it, writes one page file per
 * person into a chosen folder through pages::invite, and lists each person with their code.
 * loadClassmates fills the classmate table, storing each rowid on the check cell. inviteNow turns
 * checked rows (with their rowid) and blank names (rowid 0) into requests. Results accumulate in
 * m_invitations across several writes and can be saved as an HTML list. done asks before closing
 * while invitations exist whose list was not saved.
 */
#include "gui/pages/InviteDialog.h"

#include "core/storage/BookSession.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"
#include "gui/platform/Accessibility.h"
#include "gui/text/Messages.h"
#include "gui/text/PageMessages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mb {

namespace {

// Data role on the check cell that holds the classmate's rowid, which inviteNow sends with the
// request.
constexpr int kRowIdRole = Qt::UserRole + 1;

} // namespace

// The classmate table starts empty; rows come only from loadClassmates.
InviteDialog::InviteDialog(BookSession& session, Prompt& prompt, SaveDialogs& saveDialogs, QWidget* parent)
    : QDialog(parent), m_session(session), m_prompt(prompt), m_saveDialogs(saveDialogs)
{
    setWindowTitle(text::inviteTitle());
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);

    auto* choose = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* classmateCaption = new QLabel(QStringLiteral("勾选要邀请的同学："), this);
    classmateTable = new QTableWidget(0, 3, this);
    classmateTable->setObjectName(QStringLiteral("classmateTable"));
    classmateTable->setHorizontalHeaderLabels({QStringLiteral("邀请"), QStringLiteral("姓名"), QStringLiteral("学号")});
    classmateTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    classmateTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    classmateTable->verticalHeader()->hide();
    classmateTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    classmateTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    classmateTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    labelControl(classmateCaption, classmateTable);
    auto* allButton = new QPushButton(QStringLiteral("全选"), this);
    allButton->setObjectName(QStringLiteral("allButton"));
    auto* noneButton = new QPushButton(QStringLiteral("全不选"), this);
    auto* allRow = new QHBoxLayout;
    allRow->addWidget(allButton);
    allRow->addWidget(noneButton);
    allRow->addStretch();
    left->addWidget(classmateCaption);
    left->addWidget(classmateTable, 1);
    left->addLayout(allRow);

    auto* right = new QVBoxLayout;
    auto* blankCaption = new QLabel(QStringLiteral("还不在同学录里的人（发空白页）："), this);
    auto* blankRow = new QHBoxLayout;
    blankNameEdit = new QLineEdit(this);
    blankNameEdit->setObjectName(QStringLiteral("blankNameEdit"));
    blankNameEdit->setPlaceholderText(QStringLiteral("姓名"));
    labelControl(blankCaption, blankNameEdit);
    auto* addButton = new QPushButton(QStringLiteral("添加"), this);
    addButton->setObjectName(QStringLiteral("addBlankButton"));
    // Kept as a member so eventFilter can click it when Enter is pressed in the name field.
    addBlankButton = addButton;
    // Enter in the name field adds the name; it must not write the pages as the dialog's default button would.
    blankNameEdit->installEventFilter(this);
    blankRow->addWidget(blankNameEdit, 1);
    blankRow->addWidget(addButton);
    blankList = new QListWidget(this);
    blankList->setObjectName(QStringLiteral("blankList"));
    nameControl(blankList, QStringLiteral("发空白页的名字"));
    auto* removeButton = new QPushButton(QStringLiteral("去掉选中的名字"), this);
    right->addWidget(blankCaption);
    right->addLayout(blankRow);
    right->addWidget(blankList, 1);
    right->addWidget(removeButton, 0, Qt::AlignLeft);
    choose->addLayout(left, 3);
    choose->addLayout(right, 2);
    layout->addLayout(choose, 3);

    auto* folderRow = new QHBoxLayout;
    auto* folderCaption = new QLabel(QStringLiteral("同学页文件存放到："), this);
    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    labelControl(folderCaption, folderEdit);
    auto* folderButton = new QPushButton(QStringLiteral("选择文件夹…"), this);
    folderButton->setObjectName(QStringLiteral("folderButton"));
    inviteButton = new QPushButton(QStringLiteral("写出同学页"), this);
    inviteButton->setObjectName(QStringLiteral("inviteButton"));
    // Enter anywhere else in the dialog writes the pages.
    inviteButton->setDefault(true);
    folderRow->addWidget(folderCaption);
    folderRow->addWidget(folderEdit, 1);
    folderRow->addWidget(folderButton);
    folderRow->addWidget(inviteButton);
    layout->addLayout(folderRow);

    auto* resultCaption = new QLabel(QStringLiteral("邀请名单（页码只在这里，请保存或打印）："), this);
    resultTable = new QTableWidget(0, 3, this);
    resultTable->setObjectName(QStringLiteral("resultTable"));
    resultTable->setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("页码"), QStringLiteral("文件")});
    resultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultTable->verticalHeader()->hide();
    resultTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    resultTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    resultTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    labelControl(resultCaption, resultTable);
    layout->addWidget(resultCaption);
    layout->addWidget(resultTable, 2);

    auto* bottom = new QHBoxLayout;
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    saveListButton = new QPushButton(QStringLiteral("保存名单…"), this);
    saveListButton->setObjectName(QStringLiteral("saveListButton"));
    // Stays disabled until the first successful inviteNow, because there is no list before that.
    saveListButton->setEnabled(false);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    bottom->addWidget(summaryLabel, 1);
    bottom->addWidget(saveListButton);
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);

    // Sets the check on every row; no handler listens to these checks, so only inviteNow reads
    // them later.
    auto checkAll = [this](bool checked) {
        for (int r = 0; r < classmateTable->rowCount(); ++r)
            classmateTable->item(r, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    connect(allButton, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(noneButton, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
    connect(addButton, &QPushButton::clicked, this, [this] {
        addBlankName(blankNameEdit->text());
        blankNameEdit->clear();
    });
    // Deleting a QListWidgetItem removes it from the list, so this drops every selected name.
    connect(removeButton, &QPushButton::clicked, this, [this] { qDeleteAll(blankList->selectedItems()); });
    connect(folderButton, &QPushButton::clicked, this, &InviteDialog::chooseFolder);
    connect(inviteButton, &QPushButton::clicked, this, [this] { (void)inviteNow(); });
    connect(saveListButton, &QPushButton::clicked, this, [this] { (void)saveList(); });
    // Closing goes through done, which may keep the dialog open.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Return and keypad Enter in the name field click the add button. Returning true stops the key
// there, so the default button never sees it; every other key passes on.
bool InviteDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == blankNameEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addBlankButton->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Every way of ending the dialog (accept, reject, Escape) ends here. While invitations exist and
// their list is not saved, closing goes ahead only on an explicit Yes. The question defaults to
// No.
void InviteDialog::done(int result)
{
    if (!m_invitations.isEmpty() && !m_listSaved &&
        m_prompt.question(text::invitationListNotKept(), text::inviteTitle(), Prompt::Icon::Warning,
                          Prompt::Answer::No) != Prompt::Answer::Yes)
        return;
    QDialog::done(result);
}

// Clears and refills the classmate table in rowid order. If the connection fails, stmt carries its
// status, so one message covers a failed open and a failed prepare. An error while stepping
// returns false and leaves the rows read so far in the table.
bool InviteDialog::loadClassmates()
{
    classmateTable->setRowCount(0);
    Result<Database> db = m_session.openConnection();
    Result<Statement> stmt = db ? db->prepare(QStringLiteral("SELECT rowid, %1, %2 FROM %3 ORDER BY rowid")
                                                  .arg(quoteIdentifier(QStringLiteral("姓名")),
                                                       quoteIdentifier(QStringLiteral("学号")),
                                                       quoteIdentifier(schema::classmates().name)))
                                : Result<Statement>(db.status());
    if (!stmt) {
        m_prompt.message(text::describe(stmt), text::inviteTitle(), Prompt::Icon::Critical);
        return false;
    }
    for (;;) {
        Result<bool> row = stmt->step();
        if (!row) {
            m_prompt.message(text::describe(row), text::inviteTitle(), Prompt::Icon::Critical);
            return false;
        }
        // step() yields false once the rows are exhausted.
        if (!row.value())
            break;
        const int r = classmateTable->rowCount();
        classmateTable->insertRow(r);
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(Qt::Unchecked);
        check->setData(kRowIdRole, stmt->column(0).toLongLong());
        classmateTable->setItem(r, 0, check);
        classmateTable->setItem(r, 1, new QTableWidgetItem(stmt->column(1).toString()));
        classmateTable->setItem(r, 2, new QTableWidgetItem(stmt->column(2).toString()));
    }
    return true;
}

// Names can repeat, so every row with this exact name is set. The result says whether any row
// matched.
bool InviteDialog::checkClassmate(const QString& name, bool checked)
{
    bool found = false;
    for (int r = 0; r < classmateTable->rowCount(); ++r) {
        if (classmateTable->item(r, 1)->text() == name) {
            classmateTable->item(r, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            found = true;
        }
    }
    return found;
}

// Leading and trailing spaces are dropped. An empty name, or one that exactly matches a name
// already listed, is ignored.
void InviteDialog::addBlankName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !blankList->findItems(trimmed, Qt::MatchExactly).isEmpty())
        return;
    blankList->addItem(trimmed);
}

// The field shows native separators; readers convert them back with fromNativeSeparators.
void InviteDialog::setFolder(const QString& folder)
{
    folderEdit->setText(QDir::toNativeSeparators(folder));
}

// Starts from the typed folder, or the home folder when the field is empty. Cancelling leaves the
// field unchanged.
void InviteDialog::chooseFolder()
{
    const QString start = folderEdit->text().isEmpty() ? QDir::homePath() : QDir::fromNativeSeparators(folderEdit->text());
    if (const std::optional<QString> folder = m_saveDialogs.folder(text::inviteTitle(), start))
        setFolder(*folder);
}

// Blank names are sent with rowid 0. When no folder is typed, the folder dialog is shown. If a
// folder was then chosen, the call repeats and collects the requests again; if not, the user is
// told and nothing is written.
bool InviteDialog::inviteNow()
{
    QList<pages::InviteRequest> requests;
    for (int r = 0; r < classmateTable->rowCount(); ++r) {
        const QTableWidgetItem* check = classmateTable->item(r, 0);
        if (check->checkState() == Qt::Checked)
            requests.append({check->data(kRowIdRole).toLongLong(), classmateTable->item(r, 1)->text()});
    }
    for (int i = 0; i < blankList->count(); ++i)
        requests.append({0, blankList->item(i)->text()});
    if (requests.isEmpty()) {
        m_prompt.message(text::noOneInvited(), text::inviteTitle(), Prompt::Icon::Information);
        return false;
    }
    const QString folder = QDir::fromNativeSeparators(folderEdit->text().trimmed());
    if (folder.isEmpty()) {
        chooseFolder();
        if (folderEdit->text().trimmed().isEmpty()) {
            m_prompt.message(text::noInviteFolder(), text::inviteTitle(), Prompt::Icon::Information);
            return false;
        }
        return inviteNow();
    }
    Result<QList<pages::Invitation>> made = [&] {
        // Every page costs the key derivation: a few tenths of a second each.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // pages::invite writes all pages of this batch. A failure leaves m_invitations and the
        // result table as they were.
        Result<QList<pages::Invitation>> result = pages::invite(m_session, requests, folder);
        QApplication::restoreOverrideCursor();
        return result;
    }();
    if (!made) {
        m_prompt.message(text::invitationsNotWritten(made.status()), text::inviteTitle(), Prompt::Icon::Warning);
        return false;
    }
    // Each new batch is appended to the earlier ones and the list counts as unsaved again. The
    // table is rebuilt from all of them, while the summary counts only this batch.
    m_invitations += made.value();
    m_listSaved = false;
    resultTable->setRowCount(0);
    for (const pages::Invitation& i : std::as_const(m_invitations)) {
        const int r = resultTable->rowCount();
        resultTable->insertRow(r);
        resultTable->setItem(r, 0, new QTableWidgetItem(i.name));
        auto* code = new QTableWidgetItem(i.code);
        // The code is shown in a monospace font.
        code->setFont(QFont(QStringLiteral("Monospace")));
        resultTable->setItem(r, 1, code);
        resultTable->setItem(r, 2, new QTableWidgetItem(QDir::toNativeSeparators(i.file)));
    }
    saveListButton->setEnabled(true);
    summaryLabel->setText(text::invitationsWritten(int(made->size()), folder));
    return true;
}

// QSaveFile replaces the target only on commit, and a short write counts as a failure. m_listSaved
// turns true only after a successful commit, and the next inviteNow clears it again.
bool InviteDialog::saveList()
{
    if (m_invitations.isEmpty())
        return false;
    // Not beside the pages: the list holds every code, and the pages' folder is what gets handed round.
    const std::optional<QString> path = m_saveDialogs.saveFile(
        text::inviteTitle(), QStringLiteral("网页 (*.html)"), QDir::home().filePath(QStringLiteral("同学页邀请名单.html")));
    if (!path)
        return false;
    QSaveFile file(*path);
    const QByteArray bytes = text::invitationListHtml(m_invitations).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_prompt.message(text::invitationListNotSaved(*path, file.errorString()), text::inviteTitle(),
                         Prompt::Icon::Warning);
        return false;
    }
    m_listSaved = true;
    m_prompt.message(text::invitationListSaved(*path), text::inviteTitle(), Prompt::Icon::Information);
    return true;
}

} // namespace mb
