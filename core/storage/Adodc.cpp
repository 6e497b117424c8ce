#include "core/storage/Adodc.h"

#include "core/storage/Database.h"

namespace mb {

Adodc::Adodc(QObject* parent) : QObject(parent) {}

Adodc::~Adodc()
{
    close();
}

QString Adodc::connectionStringFor(const QString& databasePath)
{
    return QStringLiteral("Data Source=") + databasePath;
}

void Adodc::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

Status Adodc::refresh()
{
    if (!m_session)
        return Status::error(Status::Code::NoDatabaseFile);
    Database* writer = m_session->writer();
    if (!writer) {
        close();
        return Status::error(Status::Code::DatabaseClosed);
    }
    // The session opens its connection again after a rekey or a restore, perhaps in the same place.
    if (m_connected != writer || m_handle != writer->handle()) {
        close();
        m_connected = writer;
        m_handle = writer->handle();
    }
    const Status opened = m_recordset.open(m_connected, m_source);
    if (opened)
        return opened;
    // The kept connection cannot say whether the file changed under it (replaced, cut short): a fresh open
    // tells, naming the file.
    if (Result<Database> fresh = m_session->openConnection(); !fresh)
        return fresh.status();
    return opened;
}

ConnectionOpener Adodc::connectionOpener() const
{
    if (m_session)
        return m_session->opener();
    return []() -> Result<Database> { return Status::error(Status::Code::NoDatabaseFile); };
}

void Adodc::close()
{
    m_recordset.close();
    m_connected = nullptr;
    m_handle = nullptr;
}

} // namespace mb
