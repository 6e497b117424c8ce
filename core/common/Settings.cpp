#include "core/common/Settings.h"

#include <QtGlobal>

namespace mb {

namespace {
constexpr char kPasswordVariable[] = "MEMORYBOOK_DB_PASSWORD";
} // namespace

QString defaultDatabasePassword()
{
    return QStringLiteral("tulwen");
}

QString takeDatabasePassword()
{
    const QString fromEnvironment = qEnvironmentVariable(kPasswordVariable);
    qunsetenv(kPasswordVariable);
    return fromEnvironment.isEmpty() ? defaultDatabasePassword() : fromEnvironment;
}

} // namespace mb
