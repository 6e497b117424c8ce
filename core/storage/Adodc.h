#pragma once

#include "core/storage/BookSession.h"
#include "core/storage/Query.h"
#include "core/storage/Recordset.h"
#include "core/storage/Status.h"

#include <QObject>

#include <memory>

namespace mb {

class BookSession;

// A view's data control: a record set over its record source, on the book session's write connection. The
// session is the only holder of the book's key; a control without one opens nothing.
class Adodc : public QObject {
    Q_OBJECT
public:
    explicit Adodc(QObject* parent = nullptr);
    ~Adodc() override;

    // "Data Source=<path of gm.mdb>"; the password is a setting, never part of this text.
    static QString connectionStringFor(const QString& databasePath);
    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }
    // The book the control works on; the connection string only names its file.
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
    Query m_source;
    BookSession* m_session = nullptr;
    Database* m_connected = nullptr;
    const void* m_handle = nullptr;
    Recordset m_recordset;
};

} // namespace mb
