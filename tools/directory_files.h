// Files of a BBS directory, found as DOS finds them: without regard to the case of names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbsfiles {

std::string UpperCase(std::string_view name);

// The regular files of a directory, sorted by name; none when it cannot be read.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& directory);

// Every file whose name equals `name` but for case.
std::vector<std::filesystem::path> FilesNamed(const std::filesystem::path& directory, std::string_view name);

// The file named exactly so, or else the first that matches but for case.
std::optional<std::filesystem::path> FindFile(const std::filesystem::path& directory, std::string_view name);

std::string ReadWhole(const std::filesystem::path& path);

}  // namespace bbsfiles
