/*
 * Shows a gathering plan for a folder of classmate pages and lets the user choose what to take
 * from it before anything is written into the book. The constructor builds a page table, a change
 * table and two photo labels, then fills the pages. Selecting a page row rebuilds the change table
 * and the photos from that page's planned changes. Ticks in either table and the conflict combo
 * boxes only edit m_choices, which is keyed by page file; gatherNow hands the pages that have
 * something chosen to pages::applyGathering. m_filling is set while the code itself fills or
 * re-checks cells, so the itemChanged and currentCellChanged handlers ignore those changes.
 */
#include "gui/pages/GatheringDialog.h"

#include "core/photo/PhotoReader.h"
#include "core/pages/PageBook.h"
#include "core/storage/BookSession.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"
#include "gui/platform/Accessibility.h"
#include "gui/text/PageMessages.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace mb {

namespace {

const QString kPhotoField = QStringLiteral("照片");
constexpr int kComparedPhotoSide = 180;
// Data role on a change row's check cell that holds the bare column name. The displayed field text
// cannot serve, because conflicts get "（冲突）" appended to it.
constexpr int kColumnRole = Qt::UserRole + 1;

// Builds the text for one value in the change table. An empty value reads "（空）" and the photo
// field shows the first 8 characters of its value. Any other column uses the schema's display form
// when the classmates schema knows it, and the raw value when it does not.
QString shownValue(const QString& column, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("（空）");
    // A photo is told by its hash: its first digits are enough to see which photos are the same.
    if (column == kPhotoField)
        return QStringLiteral("照片 %1").arg(value.left(8));
    const ColumnDef* def = schema::classmates().column(column);
    return def ? displayedValue(*def, value) : value;
}

// An empty byte array never reaches PhotoReader. The caption then reads "no photo", while bytes
// that decode to a null image read "cannot be shown".
void showImage(QLabel* label, const QByteArray& bytes, const QString& caption)
{
    const QImage image = bytes.isEmpty() ? QImage() : PhotoReader(bytes).read(QSize(kComparedPhotoSide, kComparedPhotoSide));
    if (image.isNull()) {
        label->setPixmap(QPixmap());
        label->setText(caption + (bytes.isEmpty() ? QStringLiteral("\n（没有照片）") : QStringLiteral("\n（无法显示）")));
    } else {
        label->setPixmap(QPixmap::fromImage(image));
    }
}

} // namespace

// m_scratch is not read anywhere else here. Holding it keeps that temporary directory in place
// until the dialog is destroyed, because QTemporaryDir removes its directory when it is deleted.
GatheringDialog::GatheringDialog(BookSession& session, Prompt& prompt, pages::GatheringPlan plan,
                                 std::unique_ptr<QTemporaryDir> scratch, QWidget* parent)
    : QDialog(parent), m_session(session), m_prompt(prompt), m_plan(std::move(plan)), m_scratch(std::move(scratch))
{
    setWindowTitle(text::gatherTitle());
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);

    auto* pageCaption = new QLabel(QStringLiteral("文件夹 %1 中的同学页（勾选整页收取）：").arg(m_plan.folder), this);
    pageCaption->setWordWrap(true);
    // Column 0 carries the whole-page check, and its toggles go to takeWholePage through the
    // itemChanged handler below.
    pageTable = new QTableWidget(0, 5, this);
    pageTable->setObjectName(QStringLiteral("pageTable"));
    pageTable->setHorizontalHeaderLabels({QStringLiteral("收取整页"), QStringLiteral("文件"), QStringLiteral("姓名"),
                                          QStringLiteral("状态"), QStringLiteral("说明")});
    pageTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pageTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pageTable->setSelectionMode(QAbstractItemView::SingleSelection);
    pageTable->verticalHeader()->hide();
    for (int c : {0, 1, 2, 3})
        pageTable->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    pageTable->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    pageTable->setWordWrap(true);
    labelControl(pageCaption, pageTable);
    layout->addWidget(pageCaption);
    layout->addWidget(pageTable, 2);

    auto* detail = new QHBoxLayout;
    auto* changeColumn = new QVBoxLayout;
    auto* changeCaption = new QLabel(QStringLiteral("选中的页改了什么（勾选要收取的项目；冲突的项目请选择采用哪一边）："), this);
    changeCaption->setWordWrap(true);
    // Column 5 gets a cell widget only on conflicting rows; other rows leave it empty.
    changeTable = new QTableWidget(0, 6, this);
    changeTable->setObjectName(QStringLiteral("changeTable"));
    changeTable->setHorizontalHeaderLabels({QStringLiteral("收取"), QStringLiteral("项目"), QStringLiteral("邀请时"),
                                            QStringLiteral("同学录中"), QStringLiteral("同学页中"),
                                            QStringLiteral("冲突时采用")});
    changeTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    changeTable->verticalHeader()->hide();
    changeTable->setWordWrap(true);
    // The three values share what is left; a long message wraps in its cell.
    for (int c : {0, 1, 5})
        changeTable->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    for (int c : {2, 3, 4})
        changeTable->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    labelControl(changeCaption, changeTable);
    changeColumn->addWidget(changeCaption);
    changeColumn->addWidget(changeTable, 1);
    detail->addLayout(changeColumn, 1);

    auto* photos = new QHBoxLayout;
    // Each tuple holds a pointer to the member, so the same code creates and assigns both
    // bookPhoto and pagePhoto. The fixed side is the photo size plus 4, which leaves room for the
    // box frame.
    for (auto [label, caption, name] : {std::tuple{&bookPhoto, QStringLiteral("同学录中的照片"), "bookPhoto"},
                                        std::tuple{&pagePhoto, QStringLiteral("同学页中的照片"), "pagePhoto"}}) {
        auto* box = new QVBoxLayout;
        auto* captionLabel = new QLabel(caption + QStringLiteral("："), this);
        *label = new QLabel(this);
        (*label)->setObjectName(QString::fromLatin1(name));
        (*label)->setFixedSize(kComparedPhotoSide + 4, kComparedPhotoSide + 4);
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->setFrameShape(QFrame::Box);
        labelControl(captionLabel, *label);
        box->addWidget(captionLabel);
        box->addWidget(*label);
        box->addStretch();
        photos->addLayout(box);
    }
    detail->addLayout(photos);
    layout->addLayout(detail, 2);

    auto* bottom = new QHBoxLayout;
    gatherButton = new QPushButton(QStringLiteral("收集"), this);
    gatherButton->setObjectName(QStringLiteral("gatherButton"));
    gatherButton->setDefault(true);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    bottom->addStretch();
    bottom->addWidget(gatherButton);
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);

    // Moving to another page row refills the change table. The handler is skipped while m_filling
    // is set, because fillPages rebuilds rows and then calls selectPage itself.
    connect(pageTable, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_filling)
            showChanges();
    });
    // Only column 0 of the page table is a user choice. takeWholePage re-sets this same check
    // under m_filling, so the handler does not run a second time.
    connect(pageTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != 0)
            return;
        (void)takeWholePage(item->row(), item->checkState() == Qt::Checked);
    });
    // The ticked field belongs to the page currently selected, because the change table only ever
    // shows that page.
    connect(changeTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != 0)
            return;
        (void)takeField(item->data(kColumnRole).toString(), item->checkState() == Qt::Checked);
    });
    // The dialog closes only when something was written. When nothing was chosen, the hook
    // declined or writing failed, it stays open with its choices.
    connect(gatherButton, &QPushButton::clicked, this, [this] {
        if (gatherNow())
            accept();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    fillPages();
}

GatheringDialog::~GatheringDialog() = default;

// Only new, changed or conflicting pages can be taken. Pages in any other state are listed, but
// their check cells cannot be used.
bool GatheringDialog::takeable(const pages::PlannedPage& page)
{
    return page.state == pages::PageState::New || page.state == pages::PageState::Changed ||
           page.state == pages::PageState::Conflict;
}

// Rebuilds the page table in plan order, so row r is m_plan.pages[r]; rowOf, selected and
// takeWholePage rely on this. The checks start unticked and are not read back from m_choices.
void GatheringDialog::fillPages()
{
    m_filling = true;
    pageTable->setRowCount(0);
    for (const pages::PlannedPage& page : std::as_const(m_plan.pages)) {
        const int r = pageTable->rowCount();
        pageTable->insertRow(r);
        auto* take = new QTableWidgetItem;
        if (takeable(page)) {
            take->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            take->setCheckState(Qt::Unchecked);
        } else {
            // No check state is set on this branch, so no check box is drawn for a page that
            // cannot be taken.
            take->setFlags(Qt::ItemIsSelectable);
        }
        pageTable->setItem(r, 0, take);
        pageTable->setItem(r, 1, new QTableWidgetItem(QFileInfo(page.file).fileName()));
        pageTable->setItem(r, 2, new QTableWidgetItem(page.name));
        auto* state = new QTableWidgetItem(text::pageState(page.state));
        if (page.state == pages::PageState::Refused || page.state == pages::PageState::Conflict) {
            // Marked rows are light whatever the desktop's colours: their text is dark.
            state->setBackground(page.state == pages::PageState::Refused ? QColor(0xf8, 0xd7, 0xd7)
                                                                         : QColor(0xfb, 0xf0, 0xc8));
            state->setForeground(QColor(0x20, 0x20, 0x20));
        }
        pageTable->setItem(r, 3, state);
        auto* note = new QTableWidgetItem(text::pageNote(page));
        note->setToolTip(note->text());
        pageTable->setItem(r, 4, note);
    }
    m_filling = false;
    // Selecting the first row means the change table and the photos show something as soon as the
    // dialog opens.
    if (pageTable->rowCount() > 0)
        selectPage(0);
}

// Matches either the full path or the bare file name, and returns the first matching row. For
// example, both the full path of a page and its file name alone find the same row.
int GatheringDialog::rowOf(const QString& file) const
{
    for (int r = 0; r < int(m_plan.pages.size()); ++r) {
        if (m_plan.pages[r].file == file || QFileInfo(m_plan.pages[r].file).fileName() == file)
            return r;
    }
    return -1;
}

void GatheringDialog::selectPage(int row)
{
    // setCurrentCell emits no currentCellChanged when the row is already current. The explicit
    // call below covers that case.
    pageTable->setCurrentCell(row, 1);
    showChanges();
}

// Returns nullptr when there is no current row or the row is outside the plan.
const pages::PlannedPage* GatheringDialog::selected() const
{
    const int row = pageTable->currentRow();
    return row >= 0 && row < int(m_plan.pages.size()) ? &m_plan.pages[row] : nullptr;
}

// Rebuilds the change table for the selected page. A field is ticked when its whole page is taken
// or the field is listed in choice.fields. For a page that cannot be taken, the check cells get no
// flags, so they are shown but cannot be changed.
void GatheringDialog::showChanges()
{
    m_filling = true;
    changeTable->setRowCount(0);
    const pages::PlannedPage* page = selected();
    if (page) {
        // value() returns a default choice without inserting one, so browsing pages adds nothing
        // to m_choices.
        const pages::PageChoice choice = m_choices.value(page->file);
        const bool canTake = takeable(*page);
        for (const pages::FieldChange& change : page->changes) {
            const int r = changeTable->rowCount();
            changeTable->insertRow(r);
            auto* take = new QTableWidgetItem;
            take->setData(kColumnRole, change.column);
            take->setFlags(canTake ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
            take->setCheckState(choice.wholePage || choice.fields.contains(change.column) ? Qt::Checked : Qt::Unchecked);
            changeTable->setItem(r, 0, take);
            auto* field = new QTableWidgetItem(change.conflict ? change.column + QStringLiteral("（冲突）") : change.column);
            changeTable->setItem(r, 1, field);
            changeTable->setItem(r, 2, new QTableWidgetItem(shownValue(change.column, change.invited)));
            changeTable->setItem(r, 3, new QTableWidgetItem(shownValue(change.column, change.book)));
            changeTable->setItem(r, 4, new QTableWidgetItem(shownValue(change.column, change.page)));
            if (change.conflict) {
                for (int c = 1; c < 5; ++c) {
                    changeTable->item(r, c)->setBackground(QColor(0xfb, 0xf0, 0xc8));
                    changeTable->item(r, c)->setForeground(QColor(0x20, 0x20, 0x20));
                }
                auto* side = new QComboBox(changeTable);
                side->setObjectName(QStringLiteral("side_") + change.column);
                nameControl(side, QStringLiteral("%1采用").arg(change.column));
                side->addItem(QStringLiteral("同学录的"), int(pages::Side::Book));
                side->addItem(QStringLiteral("同学页的"), int(pages::Side::Page));
                // With no side stored, the combo shows the book's side. setCurrentIndex runs
                // before the connect, so showing the stored side does not call chooseSide.
                side->setCurrentIndex(choice.conflicts.value(change.column, pages::Side::Book) == pages::Side::Page ? 1 : 0);
                side->setEnabled(canTake);
                const QString column = change.column;
                connect(side, &QComboBox::currentIndexChanged, this, [this, column, side] {
                    (void)chooseSide(column, pages::Side(side->currentData().toInt()));
                });
                changeTable->setCellWidget(r, 5, side);
            }
        }
        changeTable->resizeRowsToContents();
    }
    m_filling = false;
    showPhotos();
}

// The book's photo comes from the database row, and only when the page belongs to an existing row
// (rowId > 0); the page's photo is read from its photo file. Refused pages show neither photo. A
// failed open or read leaves the bytes empty, so showImage shows the "no photo" caption.
void GatheringDialog::showPhotos()
{
    const pages::PlannedPage* page = selected();
    QByteArray bookBytes;
    QByteArray pageBytes;
    if (page && page->state != pages::PageState::Refused) {
        if (page->rowId > 0) {
            if (Result<Database> db = m_session.openConnection())
                (void)pages::readPerson(db.value(), page->rowId, &bookBytes);
        }
        if (!page->photoFile.isEmpty()) {
            QFile file(page->photoFile);
            if (file.open(QIODevice::ReadOnly))
                pageBytes = file.readAll();
        }
    }
    showImage(bookPhoto, bookBytes, QStringLiteral("同学录"));
    showImage(pagePhoto, pageBytes, QStringLiteral("同学页"));
}

// Unticking a whole page also clears its field choices, so nothing of it is left to gather, but
// any conflict sides already chosen are kept. The change table is refreshed only when this row is
// the one shown.
bool GatheringDialog::takeWholePage(int row, bool take)
{
    if (row < 0 || row >= int(m_plan.pages.size()) || !takeable(m_plan.pages[row]))
        return false;
    const QString& file = m_plan.pages[row].file;
    // operator[] creates an empty choice the first time a page is touched.
    pages::PageChoice& choice = m_choices[file];
    choice.wholePage = take;
    if (!take)
        choice.fields.clear();
    m_filling = true;
    pageTable->item(row, 0)->setCheckState(take ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    if (pageTable->currentRow() == row)
        showChanges();
    return true;
}

// Example: a whole page with changes A, B and C is taken, then B is unticked. wholePage becomes
// false, fields becomes {A, B, C} and then {A, C}, and the page check goes off. Ticking every
// field again does not turn wholePage back on.
bool GatheringDialog::takeField(const QString& column, bool take)
{
    const pages::PlannedPage* page = selected();
    if (!page || !takeable(*page) || !page->change(column))
        return false;
    pages::PageChoice& choice = m_choices[page->file];
    if (choice.wholePage && !take) {
        // Leaving out one field of a whole page keeps the others.
        choice.wholePage = false;
        for (const pages::FieldChange& c : page->changes)
            choice.fields.insert(c.column);
    }
    if (take)
        choice.fields.insert(column);
    else
        choice.fields.remove(column);
    const int row = pageTable->currentRow();
    m_filling = true;
    // The current row is the selected page's row, so this updates the whole-page check of the page
    // whose field changed.
    pageTable->item(row, 0)->setCheckState(choice.wholePage ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    showChanges();
    return true;
}

// Records a side only for a conflicting field of a page that can be taken. The side is stored even
// if the field is not ticked, and the table is not rebuilt.
bool GatheringDialog::chooseSide(const QString& column, pages::Side side)
{
    const pages::PlannedPage* page = selected();
    const pages::FieldChange* change = page ? page->change(column) : nullptr;
    if (!change || !change->conflict || !takeable(*page))
        return false;
    m_choices[page->file].conflicts.insert(column, side);
    return true;
}

// Pages whose choice became empty, for example after unticking, are left out. The hook set by
// setBeforeWriting can stop the writing before anything happens. The wait cursor is restored
// before any message, and gathered is emitted only after a successful write.
bool GatheringDialog::gatherNow()
{
    QHash<QString, pages::PageChoice> chosen;
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it) {
        if (it->wholePage || !it->fields.isEmpty())
            chosen.insert(it.key(), it.value());
    }
    if (chosen.isEmpty()) {
        m_prompt.message(text::nothingChosen(), text::gatherTitle(), Prompt::Icon::Information);
        return false;
    }
    if (m_beforeWriting && !m_beforeWriting())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result<pages::GatheringDone> done = pages::applyGathering(m_session, m_plan, chosen);
    QApplication::restoreOverrideCursor();
    if (!done) {
        m_prompt.message(text::gatheringFailed(done.status()), text::gatherTitle(), Prompt::Icon::Warning);
        return false;
    }
    m_prompt.message(text::gatheringDone(done.value()), text::gatherTitle(), Prompt::Icon::Information);
    emit gathered();
    return true;
}

} // namespace mb
