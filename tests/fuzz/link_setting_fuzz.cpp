// The driver's setting for a COM port comes from the environment: random settings either
// name a link that makes sense or none at all, and then the reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/link_endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  auto setting = platform::ParseLinkSetting(text, &why);
  // A refused setting always says why; the same text is refused without being asked.
  if (!setting) {
    if (why.empty() || platform::ParseLinkSetting(text)) std::abort();
    return 0;
  }
  if (setting != platform::ParseLinkSetting(text)) std::abort();
  using Kind = platform::LinkSetting::Kind;
  switch (setting->kind) {
    case Kind::kDescriptor:
      if (setting->descriptor < 0) std::abort();
      break;
    case Kind::kDevice:
      if (setting->path.empty() || setting->path[0] != '/') std::abort();
      break;
    case Kind::kListen:
      if (setting->port == 0 || setting->address.empty()) std::abort();
      break;
  }
  return 0;
}
