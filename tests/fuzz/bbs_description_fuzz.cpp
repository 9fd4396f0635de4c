// The companion command's reader of BBS descriptions, fed random text: it either gives a
// description whose fields fit their records, or reports a fault on a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    bbsfiles::Description d = bbsfiles::ParseDescription(text);
    for (const auto& user : d.online) {
      if (user.name.size() > 255 || user.description.size() > 255) std::abort();
    }
  } catch (const bbsfiles::DescriptionError& error) {
    // A fault names a line of the text: from 1 to one past the last line.
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (error.line() < 1 || static_cast<size_t>(error.line()) > lines + 1) std::abort();
  }
  return 0;
}
