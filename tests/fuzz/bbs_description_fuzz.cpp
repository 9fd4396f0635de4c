// The companion command's reader of BBS descriptions, fed random text: it either gives a
// description whose laid-out records keep every text within its field, or reports a fault
// on a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bbs_layout.h"
#include "description.h"
#include "layouts.h"

namespace {

// The parser keeps a text whole; it is the layout that cuts it to its field, so the length
// bytes of the written USERON.BBS records are what must fit.
void CheckUserOn(const bbsfiles::Layout& layout) {
  namespace u = bbsfiles::useron;
  for (const auto& file : layout.files) {
    if (file.name != "USERON.BBS") continue;
    if (file.bytes.size() % u::kSize != 0) std::abort();
    for (size_t at = 0; at < file.bytes.size(); at += u::kSize) {
      if (static_cast<uint8_t>(file.bytes[at + u::kName]) > u::kNameCapacity) std::abort();
      if (static_cast<uint8_t>(file.bytes[at + u::kDescription]) > u::kDescriptionCapacity) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    bbsfiles::Description d = bbsfiles::ParseDescription(text);
    CheckUserOn(bbsfiles::LayOut(d, "/bbs/ra"));
  } catch (const bbsfiles::DescriptionError& error) {
    // A fault names a line of the text: from 1 to one past the last line.
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (error.line() < 1 || static_cast<size_t>(error.line()) > lines + 1) std::abort();
  }
  return 0;
}
