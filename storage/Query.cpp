/*
 * Builds the text of a select over the whole table, with one column-equals-value test for each
 * condition: the first opens with where, the rest with and, and each value is put in single
 * quotes.
 */
#include "storage/Query.h"

namespace mb {

QString Query::text() const
{
    QString text = QStringLiteral("select * from ") + m_table;
    for (qsizetype i = 0; i < m_conditions.size(); ++i) {
        const Condition& c = m_conditions[i];
        if (i == 0)
            text += QStringLiteral(" where ") + c.column + QStringLiteral("='") + c.value + QStringLiteral("' ");
        else
            text += QStringLiteral("and ") + c.column + QStringLiteral("='") + c.value + QStringLiteral("'");
    }
    return text;
}

} // namespace mb
