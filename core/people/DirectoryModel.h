#pragma once

#include "core/people/ClassDirectory.h"

#include <QAbstractTableModel>
#include <QDate>

#include <memory>
#include <optional>

namespace mb {

// The class directory as rows for a view: the people the search text, the kind and the birthday filter keep, in
// pinyin order (or by birthday under a birthday filter), or sorted by a column. Filters again on every change of the
// text, the kind, the filter or the day. Holds the directory (who, keys, order), not the text shown: the text of the
// rows a view asks for is read a block of rows at a time and only a few screenfuls of it are kept.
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
    // Rows read in one go when a view asks for one not kept, and the most kept.
    static constexpr int kReadBlock = 64;
    static constexpr int kKeptTexts = 16 * kReadBlock;

    explicit DirectoryModel(QObject* parent = nullptr);

    // Where the name column's small photos come from; none shows no photos.
    void setThumbnails(class PhotoThumbnails* thumbnails);

    // The people, and where the text of those in view is read.
    void setDirectory(ClassDirectory directory, std::shared_ptr<PersonTexts> texts);
    // People in memory: the directory and their text from the same list.
    void setPeople(const QList<Person>& people);
    const ClassDirectory& directory() const { return m_directory; }

    void setQuery(const QString& query);
    const QString& query() const { return m_query; }
    // Teachers or classmates only; everyone without a kind.
    void setKind(std::optional<PersonKind> kind);
    void setBirthdayFilter(BirthdayFilter filter);
    // The day the birthday filters count from; the current date unless set (tests set it).
    void setToday(QDate today);
    QDate today() const { return m_today; }

    // The person shown in a row, or nothing outside the rows. who() reads nothing.
    std::optional<PersonId> who(int row) const;
    std::optional<Person> personAt(int row) const;
    // How many people's text is kept now.
    qsizetype keptTexts() const { return m_kept.size(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's order (-1: the directory's own); equal values keep that order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // What a query found (before the birthday filter), kept for the next keystrokes.
    struct Matched {
        QString query; // as normalised
        std::optional<PersonKind> kind;
        QList<int> numbers;
    };
    static constexpr int kKeptQueries = 16;

    QList<int> matching() const;
    void refilter();
    QList<int> sorted(const QList<int>& rows) const;
    const QList<int>& ranksOf(int column) const;
    const Person* textOf(int row) const;

    ClassDirectory m_directory;
    std::shared_ptr<PersonTexts> m_texts;
    QString m_query;
    std::optional<PersonKind> m_kind;
    BirthdayFilter m_filter = BirthdayFilter::None;
    QDate m_today;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<int> m_found; // directory numbers in the filter's order
    QList<int> m_rows;  // the same, sorted by the column
    mutable QHash<PersonId, Person> m_kept;
    mutable QHash<int, QList<int>> m_ranks; // by column: a rank per directory number
    mutable QList<Matched> m_matched;       // the latest first
    class PhotoThumbnails* m_thumbnails = nullptr;
};

} // namespace mb
