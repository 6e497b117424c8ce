#pragma once

#include "core/storage/Query.h"
#include "core/storage/Recordset.h"
#include "core/storage/Status.h"

#include <QObject>

#include <memory>

namespace mb {

class Database;

// A view's data control: one connection to the book and one record set over its record source.
class Adodc : public QObject {
    Q_OBJECT
public:
    explicit Adodc(QObject* parent = nullptr);
    ~Adodc() override;

    // "Data Source=<path of gm.mdb>"; the password is a setting, never part of this text.
    static QString connectionStringFor(const QString& databasePath);
    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }
    void setPassword(const QString& password) { m_password = password; }
    const QString& password() const { return m_password; }

    void setRecordSource(const QString& table) { m_source = Query(table); }
    void setRecordSource(const Query& query) { m_source = query; }
    const Query& recordSource() const { return m_source; }

    // Reopens the record set from the record source; the first row becomes current, a pending edit is dropped.
    Status refresh();
    Recordset* recordset() { return &m_recordset; }
    // Releases the file (a view closing, or the book being wiped).
    void close();
    bool isConnected() const { return m_db != nullptr; }

private:
    QString m_connectionString;
    QString m_openedWith;
    QString m_password;
    Query m_source;
    std::unique_ptr<Database> m_db;
    Recordset m_recordset;
};

} // namespace mb
