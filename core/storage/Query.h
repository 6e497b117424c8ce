#pragma once

#include <QList>
#include <QString>

namespace mb {

// What a record set is opened on: a whole table, or a table narrowed by equality conditions.
// Values are bound as parameters when the record set runs; they never become part of the SQL text.
class Query {
public:
    struct Condition {
        QString column;
        QString value;
        bool operator==(const Condition&) const = default;
    };

    Query() = default;
    explicit Query(QString table) : m_table(std::move(table)) {}
    Query(QString table, QList<Condition> conditions) : m_table(std::move(table)), m_conditions(std::move(conditions)) {}

    const QString& table() const { return m_table; }
    const QList<Condition>& conditions() const { return m_conditions; }
    bool isWholeTable() const { return m_conditions.isEmpty(); }

    bool operator==(const Query&) const = default;

private:
    QString m_table;
    QList<Condition> m_conditions;
};

} // namespace mb
