#include "core/storage/Adodc.h"

#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Database.h"

namespace mb {

namespace {
const QString kDataSource = QStringLiteral("Data Source=");

QString dataSourceOf(const QString& connectionString)
{
    for (const QString& part : connectionString.split(QLatin1Char(';'))) {
        if (part.trimmed().startsWith(kDataSource, Qt::CaseInsensitive))
            return part.trimmed().mid(kDataSource.size());
    }
    return {};
}
} // namespace

Adodc::Adodc(QObject* parent) : QObject(parent), m_password(defaultDatabasePassword()) {}

Adodc::~Adodc()
{
    close();
}

QString Adodc::connectionStringFor(const QString& databasePath)
{
    return kDataSource + databasePath;
}

void Adodc::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

Status Adodc::refresh()
{
    if (m_session) {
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
    if (!m_db || m_openedWith != m_connectionString) {
        close();
        const QString path = dataSourceOf(m_connectionString);
        if (path.isEmpty())
            return Status::error(Status::Code::NoDatabaseFile);
        Result<Database> db = Database::open(path, m_password);
        if (!db) {
            m_recordset.close();
            return db.status();
        }
        m_db = std::make_unique<Database>(std::move(db.value()));
        m_connected = m_db.get();
        m_openedWith = m_connectionString;
    }
    return m_recordset.open(m_connected, m_source);
}

ConnectionOpener Adodc::connectionOpener() const
{
    if (m_session)
        return m_session->opener();
    // A copy of what it needs: the worker calls it while this control may change.
    return [path = dataSourceOf(m_connectionString), password = m_password]() -> Result<Database> {
        if (path.isEmpty())
            return Status::error(Status::Code::NoDatabaseFile);
        return Database::open(path, password);
    };
}

void Adodc::close()
{
    m_recordset.close();
    m_db.reset();
    m_connected = nullptr;
    m_handle = nullptr;
    m_openedWith.clear();
}

} // namespace mb
