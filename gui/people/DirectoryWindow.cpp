/*
 * Shows the class directory as a table over DirectoryModel, with a search box and two rows of
 * filter buttons. The book is opened on the first reload and kept as a BookPersonTexts shared with
 * the model; photo thumbnails come from a PhotoThumbnails, which releaseBook replaces. Filter and
 * search changes go straight to the model. The count label follows the model's resets and layout
 * changes. Activating a row, or pressing Enter in the search box, emits personChosen with the
 * person's kind and row id.
 */
#include "gui/people/DirectoryWindow.h"

#include "core/people/ClassDirectory.h"
#include "core/people/DirectoryModel.h"
#include "core/people/PhotoThumbnails.h"
#include "core/storage/Database.h"
#include "gui/platform/Accessibility.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace mb {

namespace {

constexpr int kThumbnail = 28; // pixels

QAbstractButton* toggle(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCheckable(true);
    // TabFocus means a click does not take focus, so choosing a filter leaves the cursor in the
    // search box.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

DirectoryWindow::DirectoryWindow(BookSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("DirectoryWindow"));
    setWindowTitle(QStringLiteral("通讯录"));
    resize(760, 440);

    searchBox = new QLineEdit(this);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setPlaceholderText(QStringLiteral("姓名、拼音、首字母或号码"));
    searchBox->setClearButtonEnabled(true);
    // No label stands beside the box: its name says what it does, its hint what may be typed.
    nameControl(searchBox, QStringLiteral("查找"));
    searchBox->setAccessibleDescription(searchBox->placeholderText());

    kindButtons = new QButtonGroup(this);
    birthdayButtons = new QButtonGroup(this);
    auto* filters = new QHBoxLayout;
    filters->addWidget(searchBox, 1);
    // Button ids 0 to 2 are cast straight to Kinds in the idClicked handler and back in setKinds,
    // so this order must match the Kinds values.
    const std::pair<const char16_t*, const char*> kinds[] = {
        {u"全部", "kindAll"}, {u"老师", "kindTeachers"}, {u"同学", "kindClassmates"}};
    for (int i = 0; i < 3; ++i) {
        QAbstractButton* b = toggle(QString::fromUtf16(kinds[i].first), QString::fromLatin1(kinds[i].second), this);
        kindButtons->addButton(b, i);
        filters->addWidget(b);
    }
    kindButtons->button(0)->setChecked(true);
    filters->addSpacing(12);
    const std::pair<const char16_t*, const char*> birthdays[] = {
        {u"全部生日", "birthdayAny"}, {u"本月生日", "birthdayThisMonth"}, {u"30 天内生日", "birthdayComing"}};
    // Ids 0, 1 and 2 stand for None, ThisMonth and ComingDays in the idClicked handler below.
    for (int i = 0; i < 3; ++i) {
        QAbstractButton* b =
            toggle(QString::fromUtf16(birthdays[i].first), QString::fromLatin1(birthdays[i].second), this);
        birthdayButtons->addButton(b, i);
        filters->addWidget(b);
    }
    birthdayButtons->button(0)->setChecked(true);

    m_model = new DirectoryModel(this);
    // The thumbnails get the session's opener, so they can open the book by themselves.
    m_thumbnails = new PhotoThumbnails(m_session.opener(), QSize(kThumbnail, kThumbnail), this);
    m_model->setThumbnails(m_thumbnails);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    nameControl(table, windowTitle());
    // The model sorts by a clicked column itself: names in pinyin order, and the model's own order (pinyin, or the
    // coming birthday under a birthday filter) stands until a column is clicked.
    table->setModel(m_model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(true);
    // Column -1 leaves no column sorted, so the model's own order shows until a header is clicked.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setIconSize(QSize(kThumbnail, kThumbnail));
    // Rows are 34 pixels high: the 28-pixel thumbnail plus 6.
    table->verticalHeader()->setDefaultSectionSize(kThumbnail + 6);
    // Widths that fit their content without reading every row.
    const int widths[] = {48, 120, 44, 90, 110, 110, 96};
    // Only the first seven columns get set widths; any others keep the default, and the last one
    // stretches.
    for (int c = 0; c < int(std::size(widths)); ++c)
        table->setColumnWidth(c, widths[c]);

    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));

    auto* column = new QVBoxLayout(this);
    column->addLayout(filters);
    column->addWidget(table, 1);
    column->addWidget(countLabel);

    connect(searchBox, &QLineEdit::textChanged, m_model, &DirectoryModel::setQuery);
    connect(kindButtons, &QButtonGroup::idClicked, this, [this](int id) { setKinds(Kinds(id)); });
    connect(birthdayButtons, &QButtonGroup::idClicked, this, [this](int id) {
        m_model->setBirthdayFilter(id == 1 ? BirthdayFilter::ThisMonth
                                   : id == 2 ? BirthdayFilter::ComingDays
                                             : BirthdayFilter::None);
        // The filter's own order (the coming date) is what a person asked for: drop a column sort.
        table->sortByColumn(-1, Qt::AscendingOrder);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DirectoryWindow::updateCount);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &DirectoryWindow::updateCount);
    // Activation passes the row in the model's current order, which chooseRow turns into a person.
    connect(table, &QTableView::activated, this, [this](const QModelIndex& index) { chooseRow(index.row()); });
    // Enter in the box shows the person picked in the list, or the first one found; Down moves into the list.
    connect(searchBox, &QLineEdit::returnPressed, this, [this] {
        const QModelIndex current = table->currentIndex();
        // With no current row, the first row found is taken; on an empty list the model names
        // nobody, and nothing is emitted.
        chooseRow(current.isValid() ? current.row() : 0);
    });
    searchBox->installEventFilter(this);
    setTabOrder(searchBox, table);
    updateCount();
}

bool DirectoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Down moves into the list only when it has rows. The first row's name cell becomes current,
    // and the key is eaten so the box does not handle it too.
    if (watched == searchBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_model->rowCount() > 0) {
        table->setFocus();
        table->setCurrentIndex(m_model->index(0, DirectoryModel::NameColumn));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

Status DirectoryWindow::reload(const Progress& progress)
{
    // The book is opened once and reused by later reloads; on failure m_book stays null, so the
    // next reload tries again.
    if (!m_book) {
        Result<Database> db = m_session.openConnection();
        if (!db)
            return db.status();
        m_book = std::make_shared<BookPersonTexts>(std::move(db.value()));
    }
    // A failed load returns before the thumbnails or the model are touched, so the rows already
    // shown stay.
    Result<ClassDirectory> directory = ClassDirectory::loadWithKeys(m_book->database(), progress);
    if (!directory)
        return directory.status();
    // Thumbnails are cleared before the new directory goes in, so none cached from the earlier
    // load is used again.
    m_thumbnails->clear();
    m_model->setDirectory(std::move(directory.value()), m_book);
    return Status::ok();
}

void DirectoryWindow::releaseBook()
{
    // The model drops its share of the book before this window drops its own.
    m_model->setDirectory(ClassDirectory(), nullptr);
    m_book.reset();
    // The thumbnails' worker keeps a connection of its own: a new one opens the book again when asked.
    m_model->setThumbnails(nullptr);
    delete m_thumbnails;
    m_thumbnails = new PhotoThumbnails(m_session.opener(), QSize(kThumbnail, kThumbnail), this);
    m_model->setThumbnails(m_thumbnails);
}

void DirectoryWindow::setKinds(Kinds kinds)
{
    // Checking the button keeps the group in step when the kind is set from code rather than by a
    // click.
    if (QAbstractButton* b = kindButtons->button(int(kinds)))
        b->setChecked(true);
    m_model->setKind(kinds == Kinds::All        ? std::nullopt
                     : kinds == Kinds::Teachers ? std::optional(PersonKind::Teacher)
                                                : std::optional(PersonKind::Classmate));
    updateCount();
}

void DirectoryWindow::setToday(QDate today)
{
    m_model->setToday(today);
}

QList<std::pair<PersonKind, qint64>> DirectoryWindow::listed() const
{
    QList<std::pair<PersonKind, qint64>> out;
    // Rows come in the model's current order, after its filters and any sort.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const PersonId id = *m_model->who(row);
        out.append({id.kind, id.rowId});
    }
    return out;
}

void DirectoryWindow::chooseRow(int row)
{
    if (const std::optional<PersonId> id = m_model->who(row))
        emit personChosen(id->kind, id->rowId);
}

void DirectoryWindow::updateCount()
{
    // The count is the model's rows after its filters, not the whole book.
    countLabel->setText(QStringLiteral("共 %1 人").arg(m_model->rowCount()));
}

} // namespace mb
