/*
 * Runs the roster import dialog: a chosen CSV or tab-separated file is scanned, previewed and
 * checked, and its rows are then imported and photos matched from a folder. `loadFile` keeps only
 * the file's first records and shape in `m_file`. `rebuildPreview` derives `m_mapping` from the
 * header setting and builds one field-choice box per column. Every change to the file, the kind,
 * the header or the mapping ends in a full check through `checkFile` and `showCheck`, which fill
 * `m_plan`. `importRows` and `matchPhotos` each open their own connection. After an import, the
 * check runs again on `m_worker`, and `m_generation` decides which result is still current.
 */
#include "gui/exchange/RosterImportDialog.h"

#include "core/storage/BookSession.h"

#include "core/storage/Database.h"
#include "gui/platform/Accessibility.h"
#include "gui/text/Messages.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace mb {

namespace {

constexpr int kPreviewRows = 20;
// The check names at most this many rows with problems; `RosterCheck::unlisted` counts the rest.
constexpr int kListedProblems = 1000; // rows the problem list names one by one; the rest are counted
constexpr int kListedLeftOut = 20; // values the result names one by one; the rest are counted
constexpr int kShownValue = 30;    // characters of a left-out value the result shows
const QString kTitle = QStringLiteral("导入名单");

// A left-out value on one line of the result, a long one cut short.
QString shownValue(const QString& text)
{
    // Whitespace runs, newlines included, become single spaces, so a multi-line value stays on its
    // one line of the result.
    QString shown = text.simplified();
    if (shown.size() <= kShownValue)
        return shown;
    qsizetype cut = kShownValue;
    // A cut that falls between a surrogate pair moves one place back, so the pair is never split.
    // If the 30th unit is a high surrogate, only 29 units are kept before the ellipsis.
    if (shown[cut - 1].isHighSurrogate())
        --cut;
    return shown.left(cut) + QStringLiteral("…");
}

// The problem list's line for a row that can be stored without some values: every refusal, then the way out.
QString withoutValuesProblem(const RosterRow& row)
{
    // Each left-out value adds its reason and its quoted column name at the same position, so the
    // two joined lists line up.
    QStringList reasons;
    QStringList columns;
    for (const LeftOutValue& v : row.leftOut) {
        reasons << text::describe(v.reason);
        columns << QStringLiteral("“%1”").arg(v.column);
    }
    return QStringLiteral("第 %1 行：%2。不导入%3也可以导入这个人")
        .arg(row.line)
        .arg(reasons.join(QStringLiteral("；")), columns.join(QStringLiteral("、")));
}

} // namespace

RosterImportDialog::RosterImportDialog(BookSession& session, PersonKind kind, Prompt& prompt, FileDialogs& dialogs, SaveDialogs& saveDialogs,
                                       QWidget* parent)
    : QDialog(parent), m_session(session), m_kind(kind), m_prompt(prompt), m_dialogs(dialogs),
      m_saveDialogs(saveDialogs)
{
    setWindowTitle(kTitle);
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* chooseButton = new QPushButton(QStringLiteral("选择文件…"), this);
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    fileLabel = new QLabel(QStringLiteral("请选择 CSV 或制表符分隔的名单文件"), this);
    kindBox = new QComboBox(this);
    kindBox->setObjectName(QStringLiteral("kindBox"));
    kindBox->addItems({QStringLiteral("导入为老师"), QStringLiteral("导入为同学")});
    // Index 0 of `kindBox` is always teacher and index 1 classmate; the `currentIndexChanged`
    // handler below maps them back the same way.
    kindBox->setCurrentIndex(kind == PersonKind::Teacher ? 0 : 1);
    nameControl(kindBox, QStringLiteral("导入为"));
    headerBox = new QCheckBox(QStringLiteral("第一行是标题"), this);
    headerBox->setObjectName(QStringLiteral("headerBox"));
    headerBox->setChecked(true);
    top->addWidget(chooseButton);
    top->addWidget(fileLabel, 1);
    top->addWidget(kindBox);
    top->addWidget(headerBox);
    layout->addLayout(top);

    previewTable = new QTableWidget(this);
    previewTable->setObjectName(QStringLiteral("previewTable"));
    previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    nameControl(previewTable, QStringLiteral("名单预览"));
    layout->addWidget(previewTable, 3);

    auto* problemCaption = new QLabel(QStringLiteral("有问题的行："), this);
    layout->addWidget(problemCaption);
    problemList = new QListWidget(this);
    problemList->setObjectName(QStringLiteral("problemList"));
    labelControl(problemCaption, problemList);
    layout->addWidget(problemList, 1);

    auto* bottom = new QHBoxLayout;
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    duplicateBox = new QComboBox(this);
    duplicateBox->setObjectName(QStringLiteral("duplicateBox"));
    duplicateBox->addItems({QStringLiteral("已有同名的人：跳过"), QStringLiteral("已有同名的人：照样导入")});
    nameControl(duplicateBox, QStringLiteral("已有同名的人"));
    importButton = new QPushButton(QStringLiteral("导入"), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    // The button stays disabled until `showCheck` finds something importable.
    importButton->setEnabled(false);
    // Enter imports, once there is something to import; Escape closes as the close button does.
    importButton->setDefault(true);
    photoButton = new QPushButton(QStringLiteral("匹配照片…"), this);
    photoButton->setObjectName(QStringLiteral("photoButton"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    bottom->addWidget(summaryLabel, 1);
    bottom->addWidget(duplicateBox);
    bottom->addWidget(importButton);
    bottom->addWidget(photoButton);
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);

    connect(chooseButton, &QPushButton::clicked, this, &RosterImportDialog::chooseFile);
    connect(importButton, &QPushButton::clicked, this, [this] { (void)importRows(); });
    connect(photoButton, &QPushButton::clicked, this, &RosterImportDialog::matchPhotos);
    // Closing accepts the dialog; nothing pending is discarded, because imports are stored as soon
    // as they run.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(kindBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setKind(index == 0 ? PersonKind::Teacher : PersonKind::Classmate); });
    // Toggling the header setting rebuilds the mapping and the preview, and checks the file again.
    connect(headerBox, &QCheckBox::toggled, this, [this] { rebuildPreview(); });
}

RosterImportDialog::~RosterImportDialog()
{
    // The worker's function calls back into this dialog and reads `m_session`, so the dialog waits
    // for it to finish before its members go away.
    if (m_worker)
        m_worker->wait();
}

void RosterImportDialog::chooseFile()
{
    const std::optional<QString> path =
        m_dialogs.openFile(kTitle, QStringLiteral("名单 (*.csv *.txt);;所有文件 (*)"), QString());
    if (path)
        (void)loadFile(*path);
}

bool RosterImportDialog::loadFile(const QString& path)
{
    {
        // The file is only opened to test that it can be read and to report `errorString`; the
        // scope closes it before it is scanned.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_prompt.message(QStringLiteral("无法读取 %1：%2").arg(path, file.errorString()), kTitle, Prompt::Icon::Warning);
            return false;
        }
    }
    // The header and the preview's rows are kept; the rest is counted and read again by each check.
    Result<CsvFileSummary> scanned = scanCsvFile(path, kPreviewRows + 1);
    if (!scanned) {
        m_prompt.message(QStringLiteral("%1\n%2").arg(text::describe(scanned), path), kTitle, Prompt::Icon::Warning);
        return false;
    }
    // State changes only after the scan succeeds; on failure the previous file stays loaded.
    m_path = path;
    m_file = std::move(scanned.value());
    m_loaded = true;
    fileLabel->setText(QStringLiteral("%1（%2，%3 行）")
                           .arg(QFileInfo(path).fileName(), m_file.encoding)
                           .arg(m_file.records));
    {
        // The blocker stops the toggle from rebuilding the preview here. The explicit
        // `rebuildPreview` below then runs once, with both the file and the header choice settled.
        const QSignalBlocker block(headerBox);
        // A file of a single record is taken as a header only, which leaves no data rows in the
        // preview.
        headerBox->setChecked(looksLikeHeader(m_file.first.first().fields, m_kind) || m_file.records == 1);
    }
    rebuildPreview();
    return true;
}

void RosterImportDialog::setKind(PersonKind kind)
{
    m_kind = kind;
    {
        // Blocked so that setting the box does not fire `currentIndexChanged` and call `setKind`
        // again.
        const QSignalBlocker block(kindBox);
        kindBox->setCurrentIndex(kind == PersonKind::Teacher ? 0 : 1);
    }
    if (m_loaded)
        rebuildPreview();
}

QComboBox* RosterImportDialog::mappingBox(int field) const
{
    // Row 0 holds the mapping boxes. The result is null when the column has no box.
    return qobject_cast<QComboBox*>(previewTable->cellWidget(0, field));
}

void RosterImportDialog::rebuildPreview()
{
    if (!m_loaded)
        return;
    const int fields = m_file.widest;
    const QStringList header = m_file.first.first().fields;
    // With a header, the mapping is guessed from the header's names; without one, the loop below
    // assigns the table's columns in order. For example, with three roster columns A, B, C and
    // five fields, the result is A, B, C, empty, empty, because `value` returns an empty string
    // past the end.
    m_mapping = headerBox->isChecked() ? guessRosterMapping(header, m_kind) : QStringList();
    // Without a header, the fields are taken in the order of the table's own columns.
    const QStringList columns = rosterColumns(m_kind);
    if (!headerBox->isChecked()) {
        for (int i = 0; i < int(header.size()); ++i)
            m_mapping << columns.value(i);
    }
    // Padding keeps `m_mapping` exactly as long as the first record, which `setMapping` relies on
    // for its range check.
    while (m_mapping.size() < header.size())
        m_mapping << QString();

    const int first = headerBox->isChecked() ? 1 : 0;
    // The row count shown is capped at the preview size. With a header and only one record, this
    // gives 0, and the `max` below still leaves the mapping row.
    const int shown = int(std::min<qint64>(kPreviewRows, m_file.records - first));
    previewTable->clear();
    previewTable->setColumnCount(fields);
    previewTable->setRowCount(1 + std::max(0, shown));
    QStringList labels;
    for (int f = 0; f < fields; ++f)
        labels << (headerBox->isChecked() ? header.value(f) : QStringLiteral("第 %1 列").arg(f + 1));
    previewTable->setHorizontalHeaderLabels(labels);
    QStringList rowLabels{QStringLiteral("存入")};
    for (int r = 0; r < shown; ++r) {
        const CsvRow& row = m_file.first[first + r];
        // The vertical header holds the record's line in the file; `markPreviewRows` reads it back
        // to find the checked row.
        rowLabels << QString::number(row.line);
        for (int f = 0; f < int(row.fields.size()); ++f)
            previewTable->setItem(r + 1, f, new QTableWidgetItem(fromSpreadsheetText(row.fields[f])));
    }
    previewTable->setVerticalHeaderLabels(rowLabels);
    for (int f = 0; f < fields; ++f) {
        auto* box = new QComboBox(previewTable);
        box->setObjectName(QStringLiteral("mapping%1").arg(f));
        nameControl(box, QStringLiteral("%1 存入").arg(labels.value(f)));
        box->addItem(QStringLiteral("（不导入）"), QString());
        for (const QString& c : columns)
            box->addItem(c, c);
        // `findData` returns -1 for a column name the box does not offer, so such fields fall back
        // to "（不导入）" at index 0.
        box->setCurrentIndex(std::max(0, box->findData(m_mapping.value(f))));
        // Columns beyond the first record's width have no mapping entry and stay disabled.
        box->setEnabled(f < m_mapping.size());
        connect(box, &QComboBox::currentIndexChanged, this, [this, f, box] { setMapping(f, box->currentData().toString()); });
        previewTable->setCellWidget(0, f, box);
    }
    recheck();
}

void RosterImportDialog::setMapping(int field, const QString& column)
{
    // Out-of-range fields are ignored.
    if (field < 0 || field >= m_mapping.size())
        return;
    m_mapping[field] = column;
    // When the call does not come from the box itself, the box is updated with its signal blocked
    // so it does not call back into `setMapping`.
    if (QComboBox* box = mappingBox(field)) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(std::max(0, box->findData(column)));
    }
    recheck();
}

namespace {

Result<RosterCheck> checkFile(const BookSession& session, PersonKind kind, const QString& path, const QString& encoding,
                              const QStringList& mapping, bool header)
{
    // Each check opens its own connection, so the same function can run on the worker thread. A
    // failed connection becomes the check's failed result.
    Result<Database> db = session.openConnection();
    // At most `kListedProblems` rows come back named; the rest are only counted.
    return db ? checkRosterFile(db.value(), kind, path, encoding, mapping, header, kListedProblems)
              : Result<RosterCheck>(db.status());
}

} // namespace

void RosterImportDialog::recheck()
{
    // Bumping the generation makes a result still pending from the worker stale, so it is dropped
    // when it arrives.
    ++m_generation;
    problemList->clear();
    // The old plan is cleared first, so a failed check leaves nothing to import.
    m_plan = RosterCheck();
    importButton->setEnabled(false);
    showCheck(checkFile(m_session, m_kind, m_path, m_file.encoding, m_mapping, headerBox->isChecked()));
}

void RosterImportDialog::recheckInBackground()
{
    // Each background check takes a new generation; only the result carrying the latest generation
    // is shown.
    const quint64 generation = ++m_generation;
    problemList->clear();
    m_plan = RosterCheck();
    importButton->setEnabled(false);
    summaryLabel->setText(QStringLiteral("正在重新检查名单…"));
    // A previous worker must finish before `reset` destroys its `QThread` object.
    if (m_worker)
        m_worker->wait();
    // The function receives copies of the path, encoding, mapping and header choice, so it never
    // reads dialog state that may change while it runs. The session is passed as a pointer.
    m_worker.reset(QThread::create([this, generation, session = &m_session, kind = m_kind, path = m_path,
                                    encoding = m_file.encoding, mapping = m_mapping, header = headerBox->isChecked()] {
        auto planned = std::make_shared<Result<RosterCheck>>(checkFile(*session, kind, path, encoding, mapping, header));
        // Delivered on the dialog's thread, and dropped with the dialog if it closed meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, generation, planned] {
                if (generation == m_generation)
                    showCheck(std::move(*planned));
            },
            Qt::QueuedConnection);
    }));
    m_worker->start();
}

void RosterImportDialog::showCheck(Result<RosterCheck> planned)
{
    // A changed digest means the file differs from what the preview shows, so it is loaded again.
    // `loadFile` rebuilds the preview and runs `recheck`, which comes back here synchronously with
    // `m_reloading` set, so the second result is shown even if the digest differs again.
    if (planned && planned->digest != m_file.digest && !m_reloading) {
        // Saved again since the preview was read: the preview shows the file as it is now, checked again.
        m_reloading = true;
        (void)loadFile(m_path);
        m_reloading = false;
        return;
    }
    if (!planned) {
        summaryLabel->setText(text::describe(planned));
        return;
    }
    m_plan = std::move(planned.value());
    for (const RosterRow& row : std::as_const(m_plan.listed)) {
        // Rows that can be stored without some values come first. Next are rows with an error,
        // then rows whose name is already in the book.
        if (row.importableWithoutValues())
            problemList->addItem(withoutValuesProblem(row));
        else if (!row.error)
            problemList->addItem(QStringLiteral("第 %1 行：%2").arg(row.line).arg(text::describe(row.error)));
        else if (row.duplicate)
            problemList->addItem(QStringLiteral("第 %1 行：“%2”已经有了").arg(row.line).arg(row.name));
    }
    // The count of rows not named gets a single closing line.
    if (m_plan.unlisted > 0)
        problemList->addItem(QStringLiteral("……另有 %1 行有问题，没有列出。").arg(m_plan.unlisted));
    markPreviewRows();
    summaryLabel->setText(QStringLiteral("共 %1 人：有错误 %2 行，同名 %3 人")
                              .arg(m_plan.rows)
                              .arg(m_plan.errors)
                              .arg(m_plan.duplicates));
    // Import is enabled when at least one row is free of errors, or some rows can be stored
    // without their bad values. With 5 rows, 5 errors and none importable without values, it stays
    // disabled.
    importButton->setEnabled(m_plan.errors < m_plan.rows || m_plan.importableWithoutValues > 0);
}

// The rows the list below names stand out in the preview too: red for an error, yellow for a name already there.
void RosterImportDialog::markPreviewRows()
{
    // Listed rows are keyed by their line in the file, matching the numbers in the preview's
    // vertical header.
    QHash<int, const RosterRow*> byLine;
    for (const RosterRow& row : std::as_const(m_plan.listed))
        byLine.insert(row.line, &row);
    // Row 0 holds the mapping boxes and is never marked.
    for (int r = 1; r < previewTable->rowCount(); ++r) {
        const QTableWidgetItem* header = previewTable->verticalHeaderItem(r);
        const RosterRow* row = header ? byLine.value(header->text().toInt()) : nullptr;
        // Default brushes and an empty tip clear the marks a previous check left.
        QBrush background;
        // Marked rows are light whatever the desktop's colours: their text is dark.
        QBrush foreground;
        QString tip;
        // An error takes precedence over a duplicate name.
        if (row && !row->error) {
            background = QColor(0xf8, 0xd7, 0xd7);
            foreground = QColor(0x20, 0x20, 0x20);
            tip = text::describe(row->error);
        } else if (row && row->duplicate) {
            background = QColor(0xfb, 0xf0, 0xc8);
            foreground = QColor(0x20, 0x20, 0x20);
            tip = QStringLiteral("“%1”已经有了").arg(row->name);
        }
        for (int c = 0; c < previewTable->columnCount(); ++c) {
            QTableWidgetItem* item = previewTable->item(r, c);
            // Cells a short record left empty get an item, so the whole row is coloured.
            if (!item) {
                item = new QTableWidgetItem;
                previewTable->setItem(r, c, item);
            }
            item->setBackground(background);
            item->setForeground(foreground);
            item->setToolTip(tip);
        }
    }
}

bool RosterImportDialog::importRows()
{
    // Nothing is imported when the check found no rows, including after a failed check.
    if (m_plan.rows == 0)
        return false;
    const int errors = m_plan.errors;
    const int withoutValues = m_plan.importableWithoutValues;
    RowsInError rowsInError = RowsInError::Skip;
    // The three-way question defaults to Yes. No skips every row with errors, and any other answer
    // cancels the import.
    if (withoutValues > 0) {
        const Prompt::Answer choice = m_prompt.questionWithCancel(
            QStringLiteral("有 %1 行有错误（见列表），其中 %2 行不导入有问题的内容也可以导入这个人。\n"
                           "选“是”：导入这 %2 人，有问题的内容不导入；\n"
                           "选“否”：跳过所有有错误的行，只导入其余的人；\n"
                           "选“取消”：这次不导入。")
                .arg(errors)
                .arg(withoutValues),
            kTitle, Prompt::Icon::Warning, Prompt::Answer::Yes);
        if (choice == Prompt::Answer::Yes)
            rowsInError = RowsInError::ImportWithoutBadValues;
        else if (choice != Prompt::Answer::No)
            return false;
    } else if (errors > 0) {
        // With errors but none importable without values, the question defaults to No, and any
        // answer but Yes cancels.
        const Prompt::Answer skip = m_prompt.question(
            QStringLiteral("有 %1 行有错误（见列表）。跳过这些行，导入其余的人吗？").arg(errors), kTitle,
            Prompt::Icon::Warning, Prompt::Answer::No);
        if (skip != Prompt::Answer::Yes)
            return false;
    }
    Result<Database> db = m_session.openConnection();
    // Index 1 of `duplicateBox` imports names already in the book; index 0 skips them.
    const DuplicateNames duplicates = duplicateBox->currentIndex() == 1 ? DuplicateNames::Import : DuplicateNames::Skip;
    Result<RosterImported> done =
        db ? importRosterFile(db.value(), m_plan, duplicates, rowsInError, kListedLeftOut)
           : Result<RosterImported>(db.status());
    // A file changed since the check is refused as a whole and shown again through `loadFile`,
    // with a warning rather than a critical error.
    if (!done && done.status().code() == Status::Code::RosterFileChanged) {
        // Refused rather than stored unseen: the file as it is now is shown and checked again.
        m_prompt.message(text::describe(done), kTitle, Prompt::Icon::Warning);
        (void)loadFile(m_path);
        return false;
    }
    if (!done) {
        m_prompt.message(text::describe(done), kTitle, Prompt::Icon::Critical);
        return false;
    }
    QString text = QStringLiteral("导入了 %1 人。").arg(done->imported);
    if (done->skippedErrors > 0)
        text += QStringLiteral("\n跳过有错误的 %1 行。").arg(done->skippedErrors);
    if (done->skippedDuplicates > 0)
        text += QStringLiteral("\n跳过已有同名的 %1 人。").arg(done->skippedDuplicates);
    if (done->importedWithoutValues > 0) {
        text += QStringLiteral("\n去掉有问题的内容后导入的 %1 人，没有导入的内容如下：").arg(done->importedWithoutValues);
        // At most `kListedLeftOut` values are named. With 25 left-out entries and
        // `leftOutUnlisted` of 3, 20 are named and 5 + 3 = 8 are counted below.
        const qsizetype listed = std::min<qsizetype>(kListedLeftOut, done->leftOut.size());
        for (qsizetype i = 0; i < listed; ++i) {
            const RosterImported::LeftOut& v = done->leftOut[i];
            text += QStringLiteral("\n第 %1 行 %2：%3“%4”").arg(v.line).arg(v.name, v.column, shownValue(v.text));
        }
        const qsizetype unlisted = done->leftOut.size() - listed + done->leftOutUnlisted;
        if (unlisted > 0)
            text += QStringLiteral("\n……另有 %1 项没有列出。").arg(unlisted);
    }
    m_prompt.message(text, kTitle, Prompt::Icon::Information);
    // Views are told to reload only when at least one person was added.
    if (done->imported > 0)
        emit imported(done->imported);
    // The new people now count as names already in the book, so the plan is checked again without
    // blocking the windows that show them.
    recheckInBackground();
    return done->imported > 0;
}

void RosterImportDialog::matchPhotos()
{
    const std::optional<QString> folder = m_saveDialogs.folder(QStringLiteral("选择照片所在的文件夹"), QString());
    if (!folder)
        return;
    const QString title = QStringLiteral("匹配照片");
    Result<Database> db = m_session.openConnection();
    // A failed connection becomes the plan's failure, so a successful plan also means `db` holds a
    // connection; that connection is reused for storing.
    Result<PhotoMatchPlan> plan = db ? planPhotoMatch(db.value(), m_kind, *folder) : Result<PhotoMatchPlan>(db.status());
    if (!plan) {
        m_prompt.message(text::describe(plan), title, Prompt::Icon::Warning);
        return;
    }
    QStringList lines;
    QStringList matched;
    int replacing = 0;
    // Photos for people who already have one are marked in the list and counted, so replacing them
    // can be asked about separately.
    for (const PhotoMatch& m : std::as_const(plan->matched)) {
        matched << m.name + (m.replaces ? QStringLiteral("（已有照片）") : QString());
        replacing += m.replaces ? 1 : 0;
    }
    auto list = [](const QStringList& names) { return names.isEmpty() ? QStringLiteral("无") : names.join(QStringLiteral("、")); };
    lines << QStringLiteral("对上的 %1 张：%2").arg(matched.size()).arg(list(matched));
    if (!plan->noSuchPerson.isEmpty())
        lines << QStringLiteral("没有这个人的 %1 张：%2").arg(plan->noSuchPerson.size()).arg(list(plan->noSuchPerson));
    if (!plan->sharedName.isEmpty())
        lines << QStringLiteral("重名、无法确定是谁的 %1 张：%2").arg(plan->sharedName.size()).arg(list(plan->sharedName));
    if (!plan->notJpeg.isEmpty())
        lines << QStringLiteral("不是 JPEG 照片的 %1 个：%2").arg(plan->notJpeg.size()).arg(list(plan->notJpeg));
    // With no matches, the lists are only shown, and nothing is asked.
    if (plan->matched.isEmpty()) {
        m_prompt.message(lines.join(QLatin1Char('\n')), title, Prompt::Icon::Information);
        return;
    }
    const Prompt::Answer go = m_prompt.question(lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n存入对上的照片吗？"),
                                                title, Prompt::Icon::None, Prompt::Answer::Yes);
    if (go != Prompt::Answer::Yes)
        return;
    bool replace = false;
    // Replacing existing photos is a second question that defaults to No, so existing photos are
    // kept unless the user agrees.
    if (replacing > 0) {
        replace = m_prompt.question(QStringLiteral("其中 %1 人已有照片，换成文件夹里的照片吗？").arg(replacing), title,
                                    Prompt::Icon::None, Prompt::Answer::No) == Prompt::Answer::Yes;
    }
    Result<int> stored = applyPhotoMatch(db.value(), m_kind, plan.value(), replace);
    if (!stored) {
        m_prompt.message(text::describe(stored), title, Prompt::Icon::Critical);
        return;
    }
    m_prompt.message(QStringLiteral("存入了 %1 张照片。").arg(stored.value()), title, Prompt::Icon::Information);
    // A count of 0 tells views to reload even though no records were added: only photos changed.
    if (stored.value() > 0)
        emit imported(0);
}

} // namespace mb
