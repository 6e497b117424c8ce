#include "core/people/DirectoryModel.h"

#include "core/people/PhotoThumbnails.h"

namespace mb {

DirectoryModel::DirectoryModel(QObject* parent) : QAbstractTableModel(parent), m_today(QDate::currentDate()) {}

void DirectoryModel::setThumbnails(PhotoThumbnails* thumbnails)
{
    if (m_thumbnails)
        disconnect(m_thumbnails, nullptr, this, nullptr);
    m_thumbnails = thumbnails;
    if (!thumbnails)
        return;
    connect(thumbnails, &PhotoThumbnails::thumbnailReady, this, [this](PersonKind kind, qint64 rowId) {
        for (int row = 0; row < m_rows.size(); ++row) {
            const Person& p = m_directory.at(m_rows[row]);
            if (p.kind == kind && p.rowId == rowId) {
                const QModelIndex cell = index(row, NameColumn);
                emit dataChanged(cell, cell, {Qt::DecorationRole});
                return;
            }
        }
    });
}

void DirectoryModel::setDirectory(ClassDirectory directory)
{
    m_directory = std::move(directory);
    refilter();
}

void DirectoryModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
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
    if (m_filter != BirthdayFilter::None)
        refilter();
    else if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1),
                         {NextBirthdayRole, DaysToBirthdayRole});
}

void DirectoryModel::refilter()
{
    beginResetModel();
    m_rows = m_directory.select(m_query, m_filter, m_today);
    endResetModel();
}

const Person* DirectoryModel::personAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_directory.at(m_rows[row]) : nullptr;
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
    const Person* p = index.isValid() ? personAt(index.row()) : nullptr;
    if (!p)
        return {};
    switch (role) {
    case KindRole:
        return int(p->kind);
    case RowIdRole:
        return p->rowId;
    case NextBirthdayRole:
        return p->birthday.isValid() ? QVariant(nextBirthday(p->birthday, m_today)) : QVariant();
    case DaysToBirthdayRole:
        return p->birthday.isValid() ? QVariant(int(m_today.daysTo(nextBirthday(p->birthday, m_today)))) : QVariant();
    case Qt::DecorationRole:
        if (index.column() == NameColumn && m_thumbnails) {
            if (QImage picture = m_thumbnails->thumbnail(p->kind, p->rowId); !picture.isNull())
                return picture;
        }
        return {};
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case NameColumn:
        return p->name;
    case KindColumn:
        return p->kind == PersonKind::Teacher ? QStringLiteral("老师") : QStringLiteral("同学");
    case SexColumn:
        return p->sex;
    case BirthdayColumn:
        // The views' date form.
        return p->birthday.isValid() ? p->birthday.toString(QStringLiteral("yyyy-M-d")) : QString();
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
