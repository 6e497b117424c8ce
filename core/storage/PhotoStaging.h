#pragma once

namespace mb {

class Database;

// Earlier versions of the program staged a photo chosen during an edit in a table of its own inside the book,
// chunk by chunk, until the edit was stored. A program that ended in the middle of such an edit left its chunks
// behind. Photos now go straight into their row when the row is stored, so at start nothing can be waiting there:
// the chunks and the table are dropped.
void sweepStagedChunks(Database& db);

} // namespace mb
