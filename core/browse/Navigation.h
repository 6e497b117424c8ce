#pragma once

#include "core/common/ServiceInterfaces.h"
#include "core/storage/Status.h"

namespace mb {

class Recordset;

enum class NavStep { First, Previous, Next, Last };

// Moves the record set one step. Stepping past either end says so and returns to the end row; a pending edit that
// cannot be saved on the way stays where it is, and the returned status says why.
Status navigateRecords(Recordset& rs, NavStep step, Prompt& prompt);

} // namespace mb
