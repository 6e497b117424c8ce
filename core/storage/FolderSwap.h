#pragma once

#include "core/storage/Status.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mb {

// Replaces some entries of a folder (files or folders, by bare name) with those of a staging folder inside it, in a
// way a killed process cannot leave half done. Before the first move a journal in the folder records the plan: the
// staging folder, the folder the current entries are put aside in, and which entries existed. The next start
// (settleFolderSwap) rolls a swap that was still moving back to the entries as they were, and finishes one that was
// complete; either way it removes the staging and aside folders and the journal. So the folder always holds one
// whole set of entries, the old or the new, never a mix.

// Called at each step, for tests that end the process there.
using SwapStep = std::function<void(const QString& step)>;

struct SwapRequest {
    QString folder;
    QString staging;   // a folder inside `folder` that holds the new entries
    QStringList names; // the entries replaced; a name missing in staging is removed, one missing in folder is added
    // Runs once the new entries are in place; a failure puts the old ones back.
    std::function<Status()> verify;
    SwapStep step;
};

// The swap. On a failure the folder holds its old entries again (the staging folder is left to the caller); when
// even that fails, `oldBack` is false and the message says where the old entries are.
Status swapIntoFolder(const SwapRequest& request, bool* oldBack = nullptr);

// At start, before the folder's entries are used: settles a swap a killed process left, and removes staging
// folders (".restore-*") of a process killed before its swap began. Returns whether anything was settled.
Result<bool> settleFolderSwap(const QString& folder);

// The name prefix of the staging and aside folders, which are hidden.
inline const QString kSwapFolderPrefix = QStringLiteral(".restore-");

// Makes renames and removals in the folder durable before anything depends on them.
void syncFolder(const QString& folder);

} // namespace mb
