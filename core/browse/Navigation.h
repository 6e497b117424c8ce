#pragma once

#include "core/storage/Status.h"

namespace mb {

class Recordset;

enum class NavStep { First, Previous, Next, Last };

// What a step did, for the window to tell the user.
struct NavOutcome {
    enum class Kind {
        Moved,    // on the row the step asked for
        AtTop,    // stepped past the first row and returned to it
        AtBottom, // stepped past the last row and returned to it
        Refused,  // the pending row could not be saved on the way: it stays current, refusal says why
    };
    Kind kind = Kind::Moved;
    Status refusal;
};

// Moves the record set one step. Stepping past either end returns to the end row; a pending edit that cannot be
// saved on the way stays where it is.
NavOutcome navigateRecords(Recordset& rs, NavStep step);

} // namespace mb
