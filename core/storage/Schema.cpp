/*
 * Describes the book's three tables as ordered column lists (name, type, text size) and turns them
 * into SQL: quoted identifiers, declared column types, CREATE TABLE statements and the name
 * indexes. Each table is a function-local static built on first call and kept for the run, so the
 * pointers allTables holds and find returns stay valid. Lookups by table or column name compare
 * exactly and walk the lists in order.
 */
#include "core/storage/Schema.h"

namespace mb {

// Doubles each embedded double quote before wrapping, so a"b becomes "a""b" and any name reads as
// one identifier.
QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ColumnDef::declaredType() const
{
    // NOCASE: a search for "li lei" finds "Li Lei"; names compare without regard to Latin letter case.
    switch (type) {
    case ColumnType::Text:
        // Size 10 gives TEXT(10) COLLATE NOCASE, a type with text affinity.
        return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(size);
    case ColumnType::Date:
        // DATE has no collation; SQLite gives this declared type numeric affinity.
        return QStringLiteral("DATE");
    case ColumnType::Memo:
        return QStringLiteral("TEXT COLLATE NOCASE");
    case ColumnType::LongBinary:
        return QStringLiteral("BLOB");
    }
    // Reached only for a value outside the enum: an empty type.
    return {};
}

int TableDef::indexOf(const QString& columnName) const
{
    // The first column whose name matches exactly, letter case included, or -1.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name == columnName)
            return i;
    }
    return -1;
}

const ColumnDef* TableDef::column(const QString& columnName) const
{
    const int i = indexOf(columnName);
    // Points into the column list, valid while the TableDef lives, which for the schema's tables
    // is the whole run.
    return i < 0 ? nullptr : &columns[i];
}

QString TableDef::createSql() const
{
    QStringList parts;
    for (const ColumnDef& c : columns)
        parts << quoteIdentifier(c.name) + QLatin1Char(' ') + c.declaredType();
    // Columns appear in list order, so an index into `columns` is the column's position in the
    // created table.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(name), parts.join(QStringLiteral(", ")));
}

namespace schema {

namespace {
// Only text columns carry a size; date, memo and photo columns take 0.
ColumnDef text(const char16_t* name, int size)
{
    return {QString::fromUtf16(name), ColumnType::Text, size};
}
ColumnDef date(const char16_t* name)
{
    return {QString::fromUtf16(name), ColumnType::Date, 0};
}
ColumnDef memo(const char16_t* name)
{
    return {QString::fromUtf16(name), ColumnType::Memo, 0};
}
ColumnDef photo()
{
    return {kPhotoColumn, ColumnType::LongBinary, 0};
}
} // namespace

const TableDef& teacher()
{
    // The order listed here is the table's column order, which column indexes such as those in
    // RowWriter follow.
    static const TableDef def{QStringLiteral("teacher"),
                              {text(u"姓名", 10), text(u"性别", 4), text(u"执教课程", 10), date(u"生日"),
                               text(u"QQ", 30), text(u"电话", 15), text(u"手机", 15), text(u"E-Mail", 40),
                               text(u"工作单位", 50), text(u"家庭住址", 50), text(u"语音留言", 30),
                               text(u"视频留言", 30), memo(u"恩师留言"), memo(u"备注"), photo()}};
    return def;
}

const TableDef& classmates()
{
    // The SQL name is class, reached through classmates().
    static const TableDef def{QStringLiteral("class"),
                              {text(u"姓名", 10), text(u"性别", 4), text(u"学号", 10), date(u"生日"),
                               text(u"QQ", 30), text(u"电话", 15), text(u"手机", 15), text(u"E-Mail", 40),
                               text(u"最尊敬的人", 50), text(u"家庭住址", 50), text(u"语音留言", 30),
                               text(u"视频留言", 30), memo(u"同学赠言"), text(u"人生格言", 200), memo(u"备注"),
                               photo()}};
    return def;
}

const TableDef& school()
{
    // The photo column is second here, not last, so callers find it by name through indexOf.
    static const TableDef def{QStringLiteral("school"),
                              {memo(u"文字简介"), photo(), text(u"用户名", 20), text(u"权限", 20),
                               text(u"密码", 20)}};
    return def;
}

const QList<const TableDef*>& allTables()
{
    // Pointers to the three statics, valid for the whole run.
    static const QList<const TableDef*> all{&teacher(), &classmates(), &school()};
    return all;
}

const TableDef* find(const QString& tableName)
{
    // Exact match over the three tables; nullptr for any other name.
    for (const TableDef* t : allTables()) {
        if (t->name == tableName)
            return t;
    }
    return nullptr;
}

QStringList indexSql()
{
    // A search by name would otherwise read every photo's pages of the table.
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_teacher_name ON teacher (\"姓名\")"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_class_name ON class (\"姓名\")")};
}

} // namespace schema
} // namespace mb
