#pragma once

namespace mb {

// Maps the Chinese font names the windows ask for to installed fonts of the same style.
void installFontSubstitutions();

} // namespace mb
