/*
 * Looks files up by name without regard to case and reads them whole. FindFile goes through
 * FilesNamed, which filters the sorted list from FilesIn by comparing UpperCase forms. An error in
 * opening or advancing through the directory just ends the listing, whereas ReadWhole throws on
 * failure.
 */
#include "directory_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bbsfiles {

namespace fs = std::filesystem;

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  // The inner cast is needed because toupper is undefined for negative values, which a signed char
  // gives for bytes above 0x7F.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::vector<fs::path> FilesIn(const fs::path& directory) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  // Directory order is unspecified, so sorting keeps the fallback choice in FindFile repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> FilesNamed(const fs::path& directory, std::string_view name) {
  std::vector<fs::path> matches;
  std::string wanted = UpperCase(name);
  for (const fs::path& file : FilesIn(directory)) {
    if (UpperCase(file.filename().string()) == wanted) matches.push_back(file);
  }
  return matches;
}

std::optional<fs::path> FindFile(const fs::path& directory, std::string_view name) {
  std::vector<fs::path> matches = FilesNamed(directory, name);
  for (const fs::path& file : matches) {
    // With Config.ra and CONFIG.RA both present, asking for Config.ra returns it although
    // CONFIG.RA sorts first.
    if (file.filename() == name) return file;
  }
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

std::string ReadWhole(const fs::path& path) {
  // A stream would take a directory, or a read that fails halfway, for an empty or short
  // file; the file's descriptor tells every failure.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may change errno before the message is built.
      const int error = errno;
      close(fd);
      throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(error));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

}  // namespace bbsfiles
