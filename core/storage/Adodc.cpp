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
    if (!m_db || m_openedWith != m_connectionString) {
        close();
        const QString path = dataSourceOf(m_connectionString);
        if (path.isEmpty())
            return Status::error(QStringLiteral("没有指定数据库文件"));
        Result<Database> db = Database::open(path, m_password);
        if (!db) {
            m_recordset.close();
            return db.status();
        }
        m_db = std::make_unique<Database>(std::move(db.value()));
        m_openedWith = m_connectionString;
    }
    return m_recordset.open(m_db.get(), m_source);
}

void Adodc::close()
{
    m_recordset.close();
    m_db.reset();
    m_openedWith.clear();
}

} // namespace mb
