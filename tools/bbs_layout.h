// Turns a parsed description into the bytes of every file it names, and writes them.
#pragma once

#include <string>
#include <vector>

#include "description.h"

namespace bbsfiles {

struct LaidFile {
  enum Place { kRaDirectory, kLineDirectory } place;
  std::string name;
  std::string bytes;
};

struct Layout {
  std::vector<LaidFile> files;
  std::vector<std::string> warnings;  // legal but probably not meant
};

// `ra_directory` is the absolute path that an in-ra log template is put after. Throws
// DescriptionError when such a template does not fit its field.
Layout LayOut(const Description& description, const std::string& ra_directory);

// Writes every file beside a temporary name first and renames them only when all are
// written; a file of the same name in another case is replaced too. Throws
// std::runtime_error naming the file that failed.
void WriteLayout(const Layout& layout, const std::string& ra_directory, const std::string& line_directory);

}  // namespace bbsfiles
