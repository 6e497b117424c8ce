/*
 * Makes a new book in a temporary folder at construction and stops the test with qFatal if that or
 * a later step fails. open(), insert() and column() each work through a fresh connection on the
 * database file. session() opens one shared BookSession on first call, and openAdodc() points a
 * data control at it.
 */
#pragma once

#include "core/storage/Adodc.h"
#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"

#include <QTemporaryDir>
#include <QTest>

// A fresh, real, encrypted book in a temporary application folder.
class TestBook {
public:
    // m_dir is declared before m_paths, so the folder exists when the paths are made from it.
    TestBook() : m_paths(m_dir.path())
    {
        const mb::Status s = mb::bootstrapStorage(m_paths, mb::defaultDatabasePassword());
        if (!s)
            qFatal("bootstrap failed: %s", qPrintable(s.toString()));
    }

    const mb::AppPaths& paths() const { return m_paths; }
    QString folder() const { return m_dir.path(); }

    mb::Database open() const
    {
        // Each call opens a new connection; the test goes no further without one.
        mb::Result<mb::Database> db = mb::Database::open(m_paths.database(), mb::defaultDatabasePassword());
        if (!db)
            qFatal("open failed: %s", qPrintable(db.toString()));
        return std::move(db.value());
    }

    // Inserts a row; values are (column, value) pairs.
    qint64 insert(const QString& table, const QList<std::pair<QString, QVariant>>& values) const
    {
        mb::Database db = open();
        QStringList names, marks;
        for (const auto& [name, value] : values) {
            names << mb::quoteIdentifier(name);
            marks << QStringLiteral("?");
        }
        // One ? per column, bound from 1 in the order of values.
        mb::Result<mb::Statement> stmt = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                        .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        if (!stmt)
            qFatal("prepare failed: %s", qPrintable(stmt.toString()));
        int i = 1;
        for (const auto& [name, value] : values)
            (void)stmt->bind(i++, value);
        if (!stmt->run())
            qFatal("insert failed");
        // The row id is read from this method's own connection, the one that made the insert.
        return db.lastInsertRowId();
    }

    // One column of every row of a table, in row order.
    QVariantList column(const QString& table, const QString& columnName) const
    {
        mb::Database db = open();
        mb::Result<mb::Statement> stmt =
            db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(mb::quoteIdentifier(columnName), table));
        QVariantList out;
        for (;;) {
            // A failed prepare ends the loop at once and gives an empty list.
            if (!stmt)
                break;
            mb::Result<bool> row = stmt->step();
            if (!row || !row.value())
                break;
            out << stmt->column(0);
        }
        return out;
    }

    // The book's session, opened on first use: the data controls of a test share its write connection, as the
    // views of a window do.
    mb::BookSession& session() const
    {
        // Created inside a const method through the mutable member and opened explicitly; later
        // calls return the same session.
        if (!m_session) {
            m_session = std::make_unique<mb::BookSession>(m_paths, mb::defaultDatabasePassword());
            if (const mb::Status s = m_session->open(); !s)
                qFatal("session failed: %s", qPrintable(s.toString()));
        }
        return *m_session;
    }

    void openAdodc(mb::Adodc& adodc, const QString& table) const
    {
        // The session is set before the record source, then refresh loads the table; a failed
        // refresh stops the test.
        adodc.setSession(&session());
        adodc.setRecordSource(table);
        const mb::Status s = adodc.refresh();
        if (!s)
            qFatal("refresh failed: %s", qPrintable(s.toString()));
    }

private:
    QTemporaryDir m_dir;
    mb::AppPaths m_paths;
    // Mutable, so that the const session() can create it on first use.
    mutable std::unique_ptr<mb::BookSession> m_session;
};
