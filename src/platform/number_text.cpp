/*
 * Formatting is left to std::to_string, which also covers the lowest value, -2147483648.
 */
#include "platform/number_text.h"

namespace platform {

std::string NumberText(int32_t value) { return std::to_string(value); }

}  // namespace platform
