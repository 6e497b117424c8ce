#pragma once

namespace mb {

class Database;

// A book may hold a table of photo chunks staged during an edit by a program that ended in the middle of it
// (books made by earlier versions). Photos go straight into their row when the row is stored, so nothing waits
// on those chunks: at start they and their table are dropped.
void sweepStagedChunks(Database& db);

} // namespace mb
