/*
 * Turns a ClassDirectory into table rows. refilter() runs the query through matching(), which
 * reuses an earlier result when the new text narrows it, then applies the birthday filter, then
 * sorted() orders the resulting directory numbers by the sort column's cached ranks. m_found holds
 * the filter's order and m_rows the shown order, so every view row maps through m_rows to a
 * directory number. Kind, row id and birthday come straight from the directory, while other cell
 * text is read in blocks through PersonTexts by textOf() and kept in a bounded cache.
 * setDirectory() clears the query, text and rank caches before refiltering, since all of them are
 * keyed by the old directory's numbers or ids.
 */
#include "core/people/DirectoryModel.h"

#include "core/people/NameOrder.h"
#include "core/people/PhotoThumbnails.h"

#include <algorithm>

namespace mb {

DirectoryModel::DirectoryModel(QObject* parent) : QAbstractTableModel(parent), m_today(QDate::currentDate()) {}

void DirectoryModel::setThumbnails(PhotoThumbnails* thumbnails)
{
    // Drop the old source's connections first, so its thumbnails no longer raise dataChanged here.
    if (m_thumbnails)
        disconnect(m_thumbnails, nullptr, this, nullptr);
    m_thumbnails = thumbnails;
    if (!thumbnails)
        return;
    connect(thumbnails, &PhotoThumbnails::thumbnailReady, this, [this](PersonKind kind, qint64 rowId) {
        // The signal names a person; map it to a directory number, then to a shown row, so someone
        // filtered out of view raises nothing.
        const qsizetype number = m_directory.indexOf({kind, rowId});
        if (number < 0)
            return;
        if (const qsizetype row = m_rows.indexOf(int(number)); row >= 0) {
            const QModelIndex cell = index(int(row), NameColumn);
            emit dataChanged(cell, cell, {Qt::DecorationRole});
        }
    });
}

void DirectoryModel::setDirectory(ClassDirectory directory, std::shared_ptr<PersonTexts> texts)
{
    m_directory = std::move(directory);
    m_texts = std::move(texts);
    // Each of these caches is indexed by the replaced directory's numbers or ids, and kept entries
    // would point at the wrong people.
    m_matched.clear();
    m_kept.clear();
    m_ranks.clear();
    refilter();
}

void DirectoryModel::setPeople(const QList<Person>& people)
{
    setDirectory(ClassDirectory(people), std::make_shared<ListPersonTexts>(people));
}

void DirectoryModel::setQuery(const QString& query)
{
    // An unchanged value returns before any model reset, so views keep their selection and scroll
    // position.
    if (query == m_query)
        return;
    m_query = query;
    refilter();
}

void DirectoryModel::setKind(std::optional<PersonKind> kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    refilter();
}

void DirectoryModel::setBirthdayFilter(BirthdayFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
}

void DirectoryModel::setToday(QDate today)
{
    if (today == m_today)
        return;
    m_today = today;
    // Under a birthday filter the day changes which rows are kept, so filter again; otherwise only
    // the two birthday roles change, and one dataChanged over all cells is enough.
    if (m_filter != BirthdayFilter::None)
        refilter();
    else if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1),
                         {NextBirthdayRole, DaysToBirthdayRole});
}

QList<int> DirectoryModel::matching() const
{
    const PersonQuery query(m_query);
    // An empty query goes straight to the directory and is never stored in m_matched.
    if (query.isEmpty())
        return m_directory.matching(query, m_kind);
    // Typed on from a query found before: only those it found are tried. Deleted back to one: found again at once.
    const Matched* narrowest = nullptr;
    // Only results for the same kind are reused, since a teachers-only result lacks the
    // classmates. Among the queries the new one narrows, the smallest result wins: having found
    // 300 for "z" and 40 for "zh", typing "zha" tries only those 40.
    for (const Matched& m : m_matched) {
        if (m.kind != m_kind)
            continue;
        if (m.query == query.text())
            return m.numbers;
        if (query.narrows(PersonQuery(m.query)) && (!narrowest || m.numbers.size() < narrowest->numbers.size()))
            narrowest = &m;
    }
    QList<int> found = m_directory.matching(query, m_kind, narrowest ? &narrowest->numbers : nullptr);
    // Latest first, so the loop below trims the oldest.
    m_matched.prepend({query.text(), m_kind, found});
    // A few queries back is as far as deleting goes; what they keep is bounded by the size of the directory.
    qsizetype kept = 0;
    qsizetype last = 0;
    // Keep entries while their sizes sum to no more than the directory and there are at most
    // kKeptQueries. With 1000 people and results of 600, 300 and 200, the sum reaches 1100 at the
    // third entry, so only the first two stay. The new result is kept even on its own.
    for (; last < m_matched.size() && last < kKeptQueries; ++last) {
        kept += m_matched[last].numbers.size();
        if (kept > m_directory.size())
            break;
    }
    m_matched.resize(qMax<qsizetype>(1, last));
    return found;
}

void DirectoryModel::refilter()
{
    // A full reset, because rows change wholesale; m_kept stays, since it is keyed by person id,
    // not by row.
    beginResetModel();
    m_found = m_directory.keptByBirthday(matching(), m_filter, m_today);
    m_rows = sorted(m_found);
    endResetModel();
}

void DirectoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < -1 || column >= ColumnCount)
        return;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    // Persistent indexes are remapped by the directory number behind each one, taken before m_rows
    // changes. Re-sorting keeps the same set of numbers, so each one finds its new row.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> numbers;
    for (const QModelIndex& index : before)
        numbers << m_rows[index.row()];
    m_sortColumn = column;
    m_sortOrder = order;
    m_rows = sorted(m_found);
    if (!before.isEmpty()) {
        QHash<int, int> rowOf;
        for (int row = 0; row < m_rows.size(); ++row)
            rowOf.insert(m_rows[row], row);
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i)
            after << index(rowOf.value(numbers[i]), before[i].column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QList<int> DirectoryModel::sorted(const QList<int>& rows) const
{
    // Column -1 leaves the filter's own order.
    if (m_sortColumn < 0)
        return rows;
    const QList<int>& rank = ranksOf(m_sortColumn);
    QList<int> out = rows;
    // stable_sort keeps ties in m_found's order. Descending swaps the comparison rather than
    // reversing the list, so ties keep that order there too.
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(out.begin(), out.end(), [&rank](int a, int b) { return rank[a] < rank[b]; });
    else
        std::stable_sort(out.begin(), out.end(), [&rank](int a, int b) { return rank[b] < rank[a]; });
    return out;
}

const QList<int>& DirectoryModel::ranksOf(int column) const
{
    // Ranks cover the whole directory, not the current rows, so sorting again after a new query
    // reads nothing.
    if (const auto it = m_ranks.constFind(column); it != m_ranks.cend())
        return *it;
    QList<int>& rank = m_ranks[column];
    const qsizetype count = m_directory.size();
    rank.resize(count);
    switch (column) {
    case KindColumn: // 老师 before 同学 in pinyin order
        for (qsizetype i = 0; i < count; ++i)
            rank[i] = int(m_directory.kindAt(i));
        return rank;
    case NameColumn: {
        // Dense ranks over the directory's own order: names A, A, B rank 0, 0, 1.
        int same = -1;
        for (qsizetype i = 0; i < count; ++i) {
            if (!m_directory.sameNameAsPrevious(i))
                ++same;
            rank[i] = same;
        }
        return rank;
    }
    case BirthdayColumn: // none first
        for (qsizetype i = 0; i < count; ++i) {
            const QDate day = m_directory.birthdayAt(i);
            // A missing birthday ranks 0, below any real date's Julian day, so people without one
            // come first ascending.
            rank[i] = day.isValid() ? int(day.toJulianDay()) : 0;
        }
        return rank;
    default:
        break;
    }
    // A column of text only the book has: read that one column of everyone (never a photo), rank its values in
    // pinyin order, and keep the ranks only.
    PersonTexts::Field field = PersonTexts::Field::Sex;
    switch (column) {
    case PhoneColumn:
        field = PersonTexts::Field::Phone;
        break;
    case MobileColumn:
        field = PersonTexts::Field::Mobile;
        break;
    case QqColumn:
        field = PersonTexts::Field::Qq;
        break;
    case EmailColumn:
        field = PersonTexts::Field::Email;
        break;
    default:
        break;
    }
    const NameOrder order;
    QByteArray keys;
    QList<qsizetype> offsets;
    QList<int> numbers;
    offsets.reserve(count + 1);
    numbers.reserve(count);
    if (m_texts) {
        // A failed read leaves the rest unranked (first), which is all the order can do without the text.
        (void)m_texts->readField(field, [&](PersonId id, QStringView text) {
            // numbers records the directory number behind each key in read order. Ids not in the
            // directory are skipped, so keys and numbers stay aligned.
            const qsizetype number = m_directory.indexOf(id);
            if (number < 0)
                return;
            numbers << int(number);
            offsets << keys.size();
            order.appendKey(text, keys);
        });
    }
    // The closing offset makes offsets one longer than the keys, as sortByKeys expects.
    offsets << keys.size();
    const KeyOrder byText = sortByKeys(keys, offsets);
    // Anyone whose text was not read keeps -1 and sorts before rank 0.
    std::fill(rank.begin(), rank.end(), -1);
    for (qsizetype k = 0; k < byText.order.size(); ++k)
        rank[numbers[byText.order[k]]] = byText.rank[k];
    return rank;
}

const Person* DirectoryModel::textOf(int row) const
{
    // The returned pointer points into m_kept, which later calls may clear or grow; callers use it
    // at once.
    const PersonId id = m_directory.idAt(m_rows[row]);
    if (const auto it = m_kept.constFind(id); it != m_kept.cend())
        return &*it;
    // The whole block of rows around it, in one read: a view asks for its rows one cell at a time.
    const int first = row - row % kReadBlock;
    const int last = qMin(int(m_rows.size()), first + kReadBlock);
    QList<PersonId> wanted;
    for (int r = first; r < last; ++r) {
        const PersonId other = m_directory.idAt(m_rows[r]);
        if (!m_kept.contains(other))
            wanted << other;
    }
    // Rather than evicting some entries, the whole cache is dropped when this block would take it
    // past kKeptTexts.
    if (m_kept.size() + wanted.size() > kKeptTexts)
        m_kept.clear();
    if (m_texts) {
        if (Result<QList<Person>> read = m_texts->read(wanted)) {
            for (Person& p : read.value())
                m_kept.insert(p.id(), std::move(p));
        }
    }
    // Someone gone from the book since, or a read that failed, shows empty until the next load rather than being
    // read again on every paint.
    for (const PersonId& other : std::as_const(wanted)) {
        // An empty Person with only its id, so the same miss is not read again.
        if (!m_kept.contains(other)) {
            Person& p = m_kept[other];
            p.kind = other.kind;
            p.rowId = other.rowId;
        }
    }
    // id is either already kept or among those wanted, so it is present here.
    return &m_kept[id];
}

std::optional<PersonId> DirectoryModel::who(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_directory.idAt(m_rows[row]);
}

std::optional<Person> DirectoryModel::personAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    // The birthday comes from the directory, overriding whatever the text read carried.
    Person p = *textOf(row);
    p.birthday = m_directory.birthdayAt(m_rows[row]);
    return p;
}

int DirectoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DirectoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DirectoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int number = m_rows[index.row()];
    const PersonId id = m_directory.idAt(number);
    // What the directory holds answers without a read.
    switch (role) {
    case KindRole:
        return int(id.kind);
    case RowIdRole:
        return id.rowId;
    case NextBirthdayRole:
    case DaysToBirthdayRole: {
        const QDate birthday = m_directory.birthdayAt(number);
        if (!birthday.isValid())
            return {};
        const QDate next = nextBirthday(birthday, m_today);
        // Counted from m_today, which setToday() may set, so a changed day needs the dataChanged
        // it emits.
        return role == NextBirthdayRole ? QVariant(next) : QVariant(int(m_today.daysTo(next)));
    }
    case Qt::DecorationRole:
        // A photo only in the name column, and only once the source has one; its thumbnailReady
        // signal later repaints the cell.
        if (index.column() == NameColumn && m_thumbnails) {
            if (QImage picture = m_thumbnails->thumbnail(id.kind, id.rowId); !picture.isNull())
                return picture;
        }
        return {};
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    // Kind and birthday come from the directory; only the remaining columns go through textOf().
    switch (index.column()) {
    case KindColumn:
        return id.kind == PersonKind::Teacher ? QStringLiteral("老师") : QStringLiteral("同学");
    case BirthdayColumn: {
        // The views' date form.
        const QDate birthday = m_directory.birthdayAt(number);
        return birthday.isValid() ? birthday.toString(QStringLiteral("yyyy-M-d")) : QString();
    }
    default:
        break;
    }
    // This may read a whole block of rows through PersonTexts.
    const Person* p = textOf(index.row());
    switch (index.column()) {
    case NameColumn:
        return p->name;
    case SexColumn:
        return p->sex;
    case MobileColumn:
        return p->mobile;
    case PhoneColumn:
        return p->phone;
    case QqColumn:
        return p->qq;
    case EmailColumn:
        return p->email;
    default:
        return {};
    }
}

QVariant DirectoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers; rows carry no header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("姓名");
    case KindColumn:
        return QStringLiteral("身份");
    case SexColumn:
        return QStringLiteral("性别");
    case BirthdayColumn:
        return QStringLiteral("生日");
    case MobileColumn:
        return QStringLiteral("手机");
    case PhoneColumn:
        return QStringLiteral("电话");
    case QqColumn:
        return QStringLiteral("QQ");
    case EmailColumn:
        return QStringLiteral("E-Mail");
    default:
        return {};
    }
}

} // namespace mb
