#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <unordered_map>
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

// The names of a directory as read a moment ago: a list pass looks for an activity file of
// every line, and each one missing would otherwise cost a scan of the whole directory.
struct Listing {
  std::string directory;
  int64_t checked_ms = 0;  // when it was read, or last found unchanged
  timespec changed{};      // the directory's modification time when it was read
  bool change_seen = false;  // whether any later change would show in that time
  std::unordered_map<std::string, std::vector<std::string>> spellings;  // by upper-case name

  // The entry that equals `name` but for the case of ASCII letters: `name` itself when it is
  // there, else the first in name order, so the choice does not depend on directory order.
  std::string Find(const std::string& name) const {
    auto it = spellings.find(UpperAZ(name));
    if (it == spellings.end()) return {};
    if (std::find(it->second.begin(), it->second.end(), name) != it->second.end()) return name;
    return *std::min_element(it->second.begin(), it->second.end());
  }
};

// A listing is used for this long (by the coarse clock, which costs no system call); then
// again for as long as the directory's modification time says nothing was added or removed.
constexpr int64_t kListingLifeMs = 500;
constexpr size_t kListingsKept = 4;
std::array<Listing, kListingsKept> listings;

int64_t CoarseMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Only rooted directories are kept: a relative one names another place after a chdir.
const Listing* FreshListing(const std::string& directory) {
  if (directory.empty() || directory[0] != '/') return nullptr;
  const int64_t now = CoarseMs();
  for (Listing& listing : listings) {
    if (listing.directory != directory) continue;
    if (now - listing.checked_ms < kListingLifeMs) return &listing;
    struct stat info;
    if (!listing.change_seen || stat(directory.c_str(), &info) != 0 ||
        info.st_mtim.tv_sec != listing.changed.tv_sec || info.st_mtim.tv_nsec != listing.changed.tv_nsec) {
      return nullptr;
    }
    listing.checked_ms = now;
    return &listing;
  }
  return nullptr;
}

// Reads `directory` ("" is the current one) into a listing; nullptr when it cannot be read.
const Listing* ReadListing(const std::string& directory) {
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // File times come from the coarse clock: a change after this moment gets a later time
  // than one made before it, unless the directory changed within the clock's last tick.
  timespec before{};
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  struct stat info;
  DIR* dir = fstat(fd, &info) == 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    ::close(fd);
    return nullptr;
  }
  static Listing scratch;
  Listing* listing = &scratch;
  if (!directory.empty() && directory[0] == '/') {
    listing = &*std::min_element(listings.begin(), listings.end(),
                                 [](const Listing& a, const Listing& b) { return a.checked_ms < b.checked_ms; });
  }
  listing->directory = directory;
  listing->checked_ms = CoarseMs();
  listing->changed = info.st_mtim;
  listing->change_seen = Earlier(info.st_mtim, before);
  listing->spellings.clear();
  while (dirent* entry = readdir(dir)) listing->spellings[UpperAZ(entry->d_name)].push_back(entry->d_name);
  closedir(dir);
  return listing;
}

const Listing* ListingOf(const std::string& directory) {
  const Listing* listing = FreshListing(directory);
  return listing ? listing : ReadListing(directory);
}

// The component as it exists in `directory`: the upper-case spelling is tried before the
// directory's names, since it is what the BBS's files are usually called and, being first
// in byte order among the spellings, what the names would give.
std::string MatchIgnoringCase(const std::string& directory, const std::string& name) {
  std::string upper = UpperAZ(name);
  if (upper != name && Exists(directory + upper)) return upper;
  const Listing* listing = ListingOf(directory);
  return listing ? listing->Find(name) : std::string();
}

std::string Spelled(std::string_view path, bool rooted) {
  std::string spelled = rooted ? "/" : "";
  for (const std::string& part : Components(path)) spelled += part + "/";
  if (spelled.size() > 1) spelled.pop_back();
  return spelled;
}

}  // namespace

void ForgetDirectoryListings() {
  for (Listing& listing : listings) listing = Listing{};
}

std::string HostPath(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':' &&
      ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z'))) {
    dos_path.remove_prefix(2);
  }
  bool rooted = !dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/');
  // Most paths exist as spelled, or name a file of a directory that exists as spelled (its
  // names are read once and kept a moment): one look, or none, settles them.
  if (std::string spelled = Spelled(dos_path, rooted);
      !spelled.empty() && dos_path.back() != '\\' && dos_path.back() != '/') {
    size_t slash = spelled.rfind('/');
    std::string directory = slash == std::string::npos ? "" : spelled.substr(0, slash + 1);
    std::string name = spelled.substr(directory.size());
    std::string upper = UpperAZ(name);
    // A directory read a moment ago answers without a look at the disk. A file not in it may
    // have been made since: in the door's spelling the caller's open finds it, in the BBS's
    // (upper case) one look does.
    if (const Listing* listing = FreshListing(directory)) {
      if (std::string found = listing->Find(name); !found.empty()) return directory + found;
      if (upper != name && Exists(directory + upper)) return directory + upper;
      return spelled;
    }
    if (Exists(spelled)) return spelled;
    if (!directory.empty() && directory[0] == '/') {
      if (const Listing* listing = ReadListing(directory)) {
        std::string found = listing->Find(name);
        return found.empty() ? spelled : directory + found;
      }
    } else if (upper != name && Exists(directory + upper)) {
      return directory + upper;
    }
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

std::string HostPathToWrite(std::string_view dos_path) {
  // A file that is there is the one to write; only a name about to be made is looked for
  // again in the directory as it is now.
  if (std::string path = HostPath(dos_path); Exists(path)) return path;
  listings.fill(Listing{});
  return HostPath(dos_path);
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
