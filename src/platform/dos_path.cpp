#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos_error.h"
#include "platform/pc_codes.h"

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

// The component as it exists in `directory`: the upper-case spelling is tried before a
// scan of the directory, since it is what the BBS's files are usually called and, being
// first in byte order among the spellings, what the scan would choose.
std::string MatchIgnoringCase(const std::string& directory, const std::string& name) {
  std::string upper = UpperAZ(name);
  if (upper != name && Exists(directory + upper)) return upper;
  return FindIgnoringCase(directory, name);
}

std::string Spelled(std::string_view path, bool rooted) {
  std::string spelled = rooted ? "/" : "";
  for (const std::string& part : Components(path)) spelled += part + "/";
  if (spelled.size() > 1) spelled.pop_back();
  return spelled;
}

}  // namespace

std::string HostPath(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':' &&
      ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z'))) {
    dos_path.remove_prefix(2);
  }
  bool rooted = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
  // Most paths exist as spelled, or with their file name in upper case (the BBS's own
  // spelling): one or two looks settle them.
  if (std::string spelled = Spelled(dos_path, rooted);
      !spelled.empty() && dos_path.back() != '\\' && dos_path.back() != '/') {
    if (Exists(spelled)) return spelled;
    size_t slash = spelled.rfind('/');
    std::string directory = slash == std::string::npos ? "" : spelled.substr(0, slash + 1);
    std::string name = spelled.substr(directory.size());
    if (std::string upper = UpperAZ(name); upper != name && Exists(directory + upper)) return directory + upper;
  }
  std::string result = rooted ? "/" : "";
  bool matching = true;
  for (const std::string& part : Components(dos_path)) {
    std::string directory = result;
    std::string candidate = result + part;
    if (matching && part != "." && part != ".." && !Exists(candidate)) {
      std::string other = MatchIgnoringCase(directory, part);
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

int OpenDosFile(std::string_view dos_path, int flags, int& fd) {
  std::string host_path = HostPath(dos_path);
  int opened = ::open(host_path.c_str(), flags | O_CLOEXEC);
  if (opened < 0) return DosErrorFromOpen(errno, host_path);
  struct stat info;
  if (fstat(opened, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(opened);
    return kDosAccessDenied;
  }
  fd = opened;
  return kDosOk;
}

}  // namespace platform
