#include "core/storage/PhotoStaging.h"

#include "core/storage/Database.h"

namespace mb {

namespace {

const QString kStagingTable = QStringLiteral("mb_staged_chunk");

} // namespace

void sweepStagedChunks(Database& db)
{
    Result<bool> found = db.hasTable(kStagingTable);
    if (!found || !found.value())
        return;
    // Emptied before the drop: dropping a full table with secure delete on holds every freed page in memory.
    (void)db.inWriteTransaction([&]() -> Status {
        if (Status s = db.exec(QStringLiteral("DELETE FROM %1").arg(kStagingTable)); !s)
            return s;
        return db.exec(QStringLiteral("DROP TABLE %1").arg(kStagingTable));
    });
}

} // namespace mb
