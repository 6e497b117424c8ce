#pragma once

#include "core/people/ClassDirectory.h"

#include <QAbstractTableModel>
#include <QDate>

namespace mb {

// The class directory as rows for a view: the people the search text and the birthday filter keep, in pinyin order
// (or by birthday under a birthday filter). Filters again on every change of the text, the filter or the day.
class DirectoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        KindColumn,
        NameColumn,
        SexColumn,
        BirthdayColumn,
        PhoneColumn,
        MobileColumn,
        QqColumn,
        EmailColumn,
        ColumnCount
    };
    enum Role {
        KindRole = Qt::UserRole + 1, // PersonKind as int
        RowIdRole,                   // the record's rowid in its table
        NextBirthdayRole,            // QDate the birthday is next kept, or an invalid QVariant
        DaysToBirthdayRole,          // int days until then, 0 for today, or an invalid QVariant
    };

    explicit DirectoryModel(QObject* parent = nullptr);

    // Where the name column's small photos come from; none shows no photos.
    void setThumbnails(class PhotoThumbnails* thumbnails);

    void setDirectory(ClassDirectory directory);
    const ClassDirectory& directory() const { return m_directory; }

    void setQuery(const QString& query);
    const QString& query() const { return m_query; }
    void setBirthdayFilter(BirthdayFilter filter);
    BirthdayFilter birthdayFilter() const { return m_filter; }
    // The day the birthday filters count from; the current date unless set (tests set it).
    void setToday(QDate today);
    QDate today() const { return m_today; }

    // The person shown in a row, or null outside the rows.
    const Person* personAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void refilter();

    ClassDirectory m_directory;
    QString m_query;
    BirthdayFilter m_filter = BirthdayFilter::None;
    QDate m_today;
    QList<int> m_rows;
    class PhotoThumbnails* m_thumbnails = nullptr;
};

} // namespace mb
