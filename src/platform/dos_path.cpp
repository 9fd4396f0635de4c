#include "platform/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// The entry of `directory` that equals `name` but for the case of ASCII letters; the
// first in name order when several do, so the choice does not depend on directory order.
std::string FindIgnoringCase(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 && (found.empty() || found > entry->d_name)) {
      found = entry->d_name;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string HostPath(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':' &&
      ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z'))) {
    dos_path.remove_prefix(2);
  }
  bool rooted = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
  std::string result = rooted ? "/" : "";
  bool matching = true;
  for (const std::string& part : Components(dos_path)) {
    std::string directory = result;
    std::string candidate = result + part;
    if (matching && part != "." && part != ".." && !Exists(candidate)) {
      std::string other = FindIgnoringCase(directory, part);
      if (other.empty()) {
        matching = false;
      } else {
        candidate = result + other;
      }
    }
    result = candidate + "/";
  }
  if (result.size() > 1 && result.back() == '/' && !dos_path.empty() &&
      dos_path.back() != '\\' && dos_path.back() != '/') {
    result.pop_back();
  }
  return result.empty() ? "." : result;
}

}  // namespace platform
