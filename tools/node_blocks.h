// The message blocks of a NODE<n>.RA file, told apart from anything else the file holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbsfiles {

struct NodeBlock {
  std::string sender;       // the name between "[497 " and the line code
  std::string sender_line;  // the digits after "[496 "
  std::string text;         // the line between the two rules
};

// One stretch of the file: a whole block, or bytes that are not part of one.
struct NodePiece {
  size_t offset;
  size_t size;
  std::optional<NodeBlock> block;
};

std::vector<NodePiece> SplitNodeFile(std::string_view bytes);

}  // namespace bbsfiles
