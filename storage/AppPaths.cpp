/*
 * Gives the database password: the MEMORYBOOK_DB_PASSWORD environment variable when it is set and
 * not empty, otherwise a built-in default.
 */
#include "storage/AppPaths.h"

#include <QtGlobal>

namespace mb {

QString databasePassword()
{
    const QString fromEnvironment = qEnvironmentVariable("MEMORYBOOK_DB_PASSWORD");
    return fromEnvironment.isEmpty() ? QStringLiteral("tulwen") : fromEnvironment;
}

} // namespace mb
