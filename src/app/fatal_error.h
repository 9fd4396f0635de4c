// The application's one-line fatal exit for files it cannot read.
#pragma once

#include <string_view>

namespace app {

// An empty line and the message on the local screen (the caller sees nothing), then the
// orderly end of the visit.
[[noreturn]] void FatalError(std::string_view message);

}  // namespace app
