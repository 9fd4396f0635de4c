// One line typed by the caller (or the sysop), echoed on both sides.
#pragma once

#include <cstdint>
#include <string>

namespace term {

// Reads until Enter into `text` (at most `max_length` characters): right to left with
// the Hebrew layout (Tab switches the layout), capitalising each word, or digits only.
void InputLine(std::string& text, uint8_t max_length, bool hebrew, bool capitalise, bool digits_only);

}  // namespace term
