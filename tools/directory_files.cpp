#include "directory_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bbsfiles {

namespace fs = std::filesystem;

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::vector<fs::path> FilesIn(const fs::path& directory) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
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
    if (file.filename() == name) return file;
  }
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace bbsfiles
