#pragma once

#include "core/storage/BookSession.h"
#include "core/storage/Query.h"
#include "core/storage/Recordset.h"
#include "core/storage/Status.h"

#include <QObject>

#include <memory>

namespace mb {

class BookSession;

// A view's data control: a record set over its record source, on the session's write connection; without a
// session (a tool or a test over a file of its own) on a connection of its own to the connection string's file.
class Adodc : public QObject {
    Q_OBJECT
public:
    explicit Adodc(QObject* parent = nullptr);
    ~Adodc() override;

    // "Data Source=<path of gm.mdb>"; the password is a setting, never part of this text.
    static QString connectionStringFor(const QString& databasePath);
    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }
    // Only without a session: the session holds the book's key itself.
    void setPassword(const QString& password) { m_password = password; }
    // The book the control works on; it then uses the session's connections, whatever the connection string.
    void setSession(BookSession* session) { m_session = session; }
    // Opens further connections to the same book, for a worker thread.
    ConnectionOpener connectionOpener() const;

    void setRecordSource(const QString& table) { m_source = Query(table); }
    void setRecordSource(const Query& query) { m_source = query; }
    const Query& recordSource() const { return m_source; }

    // Reopens the record set from the record source; the first row becomes current, a pending edit is dropped.
    Status refresh();
    Recordset* recordset() { return &m_recordset; }
    // Releases the file (a view closing, or the book being wiped).
    void close();
    bool isConnected() const { return m_connected != nullptr; }

private:
    QString m_connectionString;
    QString m_openedWith;
    QString m_password;
    Query m_source;
    BookSession* m_session = nullptr;
    std::unique_ptr<Database> m_db; // its own connection, without a session
    Database* m_connected = nullptr;
    const void* m_handle = nullptr;
    Recordset m_recordset;
};

} // namespace mb
