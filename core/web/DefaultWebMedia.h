#pragma once

// The converter the exporter uses unless a test hands it another.
#include "core/web/WebMedia.h"

#include <memory>

namespace mb::web {

std::unique_ptr<WebMediaConverter> makeDefaultWebMediaConverter();

}
