#include "node_blocks.h"

namespace bbsfiles {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSenderCode = "\x0B[497 ";
constexpr std::string_view kLineCode = " \x0B[496 ";
constexpr std::string_view kFooter = "This message was sent by Brindlecourt v2.3";
constexpr std::string_view kClosingCode = "\x0B[258\x01";
constexpr size_t kRuleWidth = 78;
// Where a block can begin: its empty first line and the sender code.
const std::string kBlockStart = std::string(kLineEnd) + std::string(kSenderCode);

// Reads the next line (without its CR LF) from bytes[pos]; false if no CR LF ends it.
bool NextLine(std::string_view bytes, size_t& pos, std::string_view& line) {
  size_t end = bytes.find(kLineEnd, pos);
  if (end == std::string_view::npos) return false;
  line = bytes.substr(pos, end - pos);
  pos = end + kLineEnd.size();
  return line.find('\n') == std::string_view::npos;
}

bool IsRule(std::string_view line) {
  return line.size() == kRuleWidth && line.find_first_not_of('\xC4') == std::string_view::npos;
}

bool IsNumber(std::string_view digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The block that starts at bytes[pos], if a whole one does; pos is left after it.
std::optional<NodeBlock> ReadBlock(std::string_view bytes, size_t& pos) {
  std::string_view lines[8];
  size_t at = pos;
  for (std::string_view& line : lines) {
    if (!NextLine(bytes, at, line)) return std::nullopt;
  }
  std::string_view sender = lines[1];
  if (!lines[0].empty() || !sender.starts_with(kSenderCode) || !sender.ends_with(":")) return std::nullopt;
  sender = sender.substr(kSenderCode.size(), sender.size() - kSenderCode.size() - 1);
  size_t code = sender.rfind(kLineCode);
  if (code == std::string_view::npos) return std::nullopt;
  std::string_view sender_line = sender.substr(code + kLineCode.size());
  if (!IsNumber(sender_line) || !IsRule(lines[2]) || !IsRule(lines[4]) || lines[5] != kFooter ||
      !lines[6].empty() || lines[7] != kClosingCode) {
    return std::nullopt;
  }
  pos = at;
  return NodeBlock{std::string(sender.substr(0, code)), std::string(sender_line), std::string(lines[3])};
}

}  // namespace

std::vector<NodePiece> SplitNodeFile(std::string_view bytes) {
  std::vector<NodePiece> pieces;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t start = pos;
    if (std::optional<NodeBlock> block = ReadBlock(bytes, pos)) {
      pieces.push_back({start, pos - start, std::move(block)});
      continue;
    }
    // Stray bytes run to the next place where a whole block starts.
    size_t next = start;
    for (;;) {
      next = bytes.find(kBlockStart, next + 1);
      if (next == std::string_view::npos) {
        next = bytes.size();
        break;
      }
      size_t probe = next;
      if (ReadBlock(bytes, probe)) break;
    }
    pieces.push_back({start, next - start, std::nullopt});
    pos = next;
  }
  return pieces;
}

}  // namespace bbsfiles
