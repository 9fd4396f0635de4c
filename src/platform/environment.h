// Environment lookup as DOS did it: variable names match without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The value of the variable, an exact name match first; empty when unset.
std::string GetDosEnv(std::string_view name);

}  // namespace platform
