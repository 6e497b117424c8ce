#pragma once

#include "core/web/WebMedia.h"

#include <memory>

namespace mb::web {

// The converter the program uses for the web book.
std::unique_ptr<WebMediaConverter> makeDefaultWebMediaConverter();

} // namespace mb::web
