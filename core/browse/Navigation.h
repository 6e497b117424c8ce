#pragma once

#include "core/common/ServiceInterfaces.h"

namespace mb {

class Recordset;

enum class NavStep { First, Previous, Next, Last };

// Moves the record set one step. Stepping past either end says so and returns to the end row; a pending edit that
// cannot be saved on the way says why and stays where it is.
void navigateRecords(Recordset& rs, NavStep step, Prompt& prompt);

} // namespace mb
