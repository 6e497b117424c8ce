#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mb {

enum class ColumnType { Text, Date, Memo, LongBinary };

struct ColumnDef {
    QString name;
    ColumnType type;
    int size = 0; // characters for Text; 0 where the type has no size

    // Declared SQL type: keeps the size visible and gives SQLite the right affinity.
    QString declaredType() const;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;

    int indexOf(const QString& column) const;
    const ColumnDef* column(const QString& column) const;
    QString createSql() const;
};

namespace schema {

inline const QString kPhotoColumn = QStringLiteral("照片");

const TableDef& teacher();
const TableDef& classmates(); // table "class"
const TableDef& school();
// The three tables in creation order: teacher, class, school.
const QList<const TableDef*>& allTables();
const TableDef* find(const QString& tableName);
// Indexes that keep name searches fast on large books.
QStringList indexSql();

} // namespace schema

// Double-quotes an identifier for SQL text (column names such as "E-Mail").
QString quoteIdentifier(const QString& name);

} // namespace mb
