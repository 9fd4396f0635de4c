// Bytes shown as a double-quoted text that a terminal can take and a description can read
// back: printable ASCII as it is, everything else as \xHH.
#pragma once

#include <string>
#include <string_view>

namespace bbsfiles {

std::string Quoted(std::string_view bytes);

}  // namespace bbsfiles
