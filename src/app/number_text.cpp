/*
 * Gives a number's decimal digits, with a minus sign when negative.
 */
#include "app/number_text.h"

namespace app {

std::string NumberText(int32_t value) { return std::to_string(value); }

}  // namespace app
