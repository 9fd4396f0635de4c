/*
 * Asks getenv first and only then walks environ, where the first entry that matches but for case
 * wins.
 */
#include "platform/environment.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

std::string GetDosEnv(std::string_view name) {
  std::string key(name);
  if (const char* exact = std::getenv(key.c_str())) return exact;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // The lengths must be equal too, so PATH does not match PATHEXT.
    if (equals && static_cast<size_t>(equals - *entry) == key.size() &&
        strncasecmp(*entry, key.c_str(), key.size()) == 0) {
      return equals + 1;
    }
  }
  return {};
}

}  // namespace platform
