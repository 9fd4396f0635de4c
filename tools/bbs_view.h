// `bbsfiles show`: what the BBS files hold, as plain lines a sysop can read and a test can
// compare.
#pragma once

#include <filesystem>
#include <ostream>

namespace bbsfiles {

void ShowBbs(std::ostream& out, const std::filesystem::path& ra_directory,
             const std::filesystem::path& line_directory);

}  // namespace bbsfiles
