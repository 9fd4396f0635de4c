/*
 * Prints the contents of a BBS directory and a line directory as plain text, one section per file.
 * ShowBbs calls the Show functions in a fixed order, and each one finds its files, reads them
 * whole and writes a header followed by indented lines. Files of fixed records are copied into a
 * Record and picked apart by the offsets in record_fields.h; text files go through ShowLines.
 * Texts taken from the files pass through Quoted before they are printed. A missing file of a
 * fixed name gets a line saying so, while activity, node and log files that do not exist leave no
 * trace.
 */
#include "bbs_view.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "directory_files.h"
#include "layouts.h"
#include "node_blocks.h"
#include "quoted_text.h"
#include "record_fields.h"

namespace bbsfiles {

namespace fs = std::filesystem;

namespace {

Record AsRecord(const std::string& bytes) { return Record(bytes.begin(), bytes.end()); }

// A text field, with the length byte added when it claims more than the field holds.
std::string TextOf(const Record& record, size_t offset, size_t capacity) {
  TextField field = GetText(record, offset, capacity);
  std::string shown = Quoted(field.text);
  // The length byte is shown only when it exceeds the capacity, because the text alone would hide
  // that the record claims more than it can hold.
  if (field.length_byte > capacity) shown += " (length byte " + std::to_string(field.length_byte) + ")";
  return shown;
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

// Two digits always, so the columns stay even: 41 is 2 * 16 + 9 and gives "29h", and 8 gives
// "08h".
std::string Hex(unsigned byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[byte >> 4 & 0x0F], kHex[byte & 0x0F], 'h'};
}

// A file's name as it stands on disk, or quoted when it holds a byte a terminal would act on
// (a log's name can carry the caller's).
std::string ShownName(const fs::path& file) {
  const std::string name = file.filename().string();
  // Where char is signed, bytes from 80h up are negative and fail the first test; where it is
  // unsigned, they fail the second. Either way such a name is quoted.
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  return plain ? name : Quoted(name);
}

// Section header: where the file is and its name.
void Header(std::ostream& out, const char* place, const fs::path& file, const std::string& rest = "") {
  out << '[' << place << "] " << ShownName(file) << (rest.empty() ? "" : ": " + rest) << '\n';
}

// A file of one fixed-size record: says so when its size is not that of one record.
void NoteRecordSize(std::ostream& out, size_t size, size_t record_size) {
  // An exact match prints nothing. Otherwise the fields are still shown after the note, so a
  // damaged file can be looked at.
  if (size < record_size) {
    out << "  note: " << size << " bytes, shorter than one record of " << record_size
        << "; the fields past its end show as 0\n";
  } else if (size > record_size) {
    out << "  note: " << size - record_size << " bytes after the record of " << record_size << '\n';
  }
}

void ShowConfig(std::ostream& out, const fs::path& directory) {
  std::optional<fs::path> file = FindFile(directory, "CONFIG.RA");
  // The cast to void lets the line be printed and the function left in one statement; the other
  // Show functions do the same.
  if (!file) return void(out << "[ra] CONFIG.RA: missing\n");
  std::string bytes = ReadWhole(*file);
  Record record = AsRecord(bytes);
  Header(out, "ra", *file);
  NoteRecordSize(out, bytes.size(), config::kSize);
  out << "  bbs text: " << TextOf(record, config::kBbsText, config::kTextCapacity) << '\n'
      << "  sysop: " << TextOf(record, config::kSysopName, config::kTextCapacity) << '\n'
      << "  log template: " << TextOf(record, config::kLogTemplate, config::kTextCapacity) << '\n';
}

void ShowUserOn(std::ostream& out, const fs::path& directory) {
  std::optional<fs::path> file = FindFile(directory, "USERON.BBS");
  if (!file) return void(out << "[ra] USERON.BBS: missing\n");
  std::string bytes = ReadWhole(*file);
  // Whole records only, as the division drops a partial one. A file of two records and 5 bytes
  // more counts 2 here, and the 5 bytes are reported after the loop.
  size_t records = bytes.size() / useron::kSize;
  Header(out, "ra", *file, std::to_string(records) + (records == 1 ? " record" : " records"));
  for (size_t i = 0; i < records; ++i) {
    Record record = AsRecord(bytes.substr(i * useron::kSize, useron::kSize));
    unsigned attribute = GetByte(record, useron::kAttribute);
    uint16_t baud = GetWord(record, useron::kBaud);
    // The number after # is the record's position in the file, counted from 1; the line number
    // beside it comes from the record itself and need not agree. Byte fields are cast to unsigned
    // because a stream would print a character type as a character.
    out << "  #" << i + 1 << " line " << unsigned(GetByte(record, useron::kLine)) << " name "
        << TextOf(record, useron::kName, useron::kNameCapacity) << " baud " << baud << (baud == 0 ? " (local)" : "")
        << " status " << unsigned(GetByte(record, useron::kStatus)) << " attribute " << Hex(attribute)
        << (attribute & useron::kHiddenBit ? " hidden" : "") << (attribute & useron::kNoDisturbBit ? " dnd" : "")
        << " description " << TextOf(record, useron::kDescription, useron::kDescriptionCapacity) << '\n';
  }
  if (size_t rest = bytes.size() % useron::kSize) {
    out << "  note: " << rest << " bytes after the last whole record; the size " << bytes.size()
        << " is not a multiple of " << useron::kSize << '\n';
  }
}

// Text lines as the door writes them, each ending in CR LF; anything else is pointed out.
void ShowLines(std::ostream& out, const std::string& bytes, size_t most = std::string::npos) {
  // Each turn moves pos past one line, so "ab\r\ncd" gives "ab" without a note and then "cd" with
  // "(no line end)". An empty text prints nothing.
  size_t pos = 0;
  for (size_t shown = 0; pos < bytes.size() && shown < most; ++shown) {
    size_t end = bytes.find('\n', pos);
    std::string note;
    std::string_view line(bytes);
    if (end == std::string::npos) {
      line = line.substr(pos);
      note = " (no line end)";
      pos = bytes.size();
    } else {
      line = line.substr(pos, end - pos);
      // Just one CR belongs to the line end. A second one before it stays in the line and is shown
      // as part of the text.
      if (line.ends_with('\r')) line.remove_suffix(1);
      else note = " (LF without CR)";
      pos = end + 1;
    }
    out << "  " << Quoted(line) << note << '\n';
  }
}

// Counts a last line without LF too, to agree with what ShowLines prints when it has no limit:
// "a\nb" is 2 lines, "a\n" is 1 and an empty file 0.
size_t CountLines(const std::string& bytes) {
  size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  return lines + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

// USERDOES.<n> and NODE<n>.RA: the files of one kind, by line number.
std::multimap<unsigned, fs::path> LineFiles(const fs::path& directory, std::string_view prefix,
                                            std::string_view suffix) {
  std::multimap<unsigned, fs::path> files;
  for (const fs::path& file : FilesIn(directory)) {
    std::string name = UpperCase(file.filename().string());
    // The name is compared in upper case, so prefix and suffix must be given that way. The length
    // test asks for at least one character between them and keeps the subtraction below from
    // wrapping.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // With one to three digits and nothing else, std::stoul can neither throw nor overflow.
    // Numbers up to 999 pass, even those that would not fit in a byte.
    if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    files.emplace(static_cast<unsigned>(std::stoul(digits)), file);
  }
  return files;
}

void ShowActivity(std::ostream& out, const fs::path& directory) {
  for (const auto& [line, file] : LineFiles(directory, "USERDOES.", "")) {
    Header(out, "ra", file);
    // Only the first line is shown; whatever follows it in the file is left out without a note.
    ShowLines(out, ReadWhole(file), 1);
  }
}

void ShowNodes(std::ostream& out, const fs::path& directory) {
  for (const auto& [line, file] : LineFiles(directory, "NODE", ".RA")) {
    std::string bytes = ReadWhole(file);
    std::vector<NodePiece> pieces = SplitNodeFile(bytes);
    // Counted ahead of the loop because the header, which is printed first, gives the number of
    // blocks.
    size_t blocks = static_cast<size_t>(std::count_if(pieces.begin(), pieces.end(), [](const NodePiece& p) { return p.block.has_value(); }));
    Header(out, "ra", file,
           std::to_string(bytes.size()) + " bytes, " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks"));
    // Counts blocks only, so a piece that is not a block does not use up a number.
    size_t number = 0;
    for (const NodePiece& piece : pieces) {
      if (piece.block) {
        out << "  block " << ++number << " from " << Quoted(piece.block->sender) << " line "
            << piece.block->sender_line << ": " << Quoted(piece.block->text) << '\n';
      } else {
        // The piece is cut from the same bytes that were split, since its offset and size refer to
        // them.
        out << "  not a block at byte " << piece.offset << " (" << piece.size << (piece.size == 1 ? " byte" : " bytes")
            << "): " << Quoted(std::string_view(bytes).substr(piece.offset, piece.size)) << '\n';
      }
    }
  }
}

void ShowLogs(std::ostream& out, const char* place, const fs::path& directory) {
  for (const fs::path& file : FilesIn(directory)) {
    if (!UpperCase(file.filename().string()).ends_with(".LOG")) continue;
    std::string bytes = ReadWhole(file);
    size_t lines = CountLines(bytes);
    Header(out, place, file, std::to_string(lines) + (lines == 1 ? " line" : " lines"));
    ShowLines(out, bytes);
  }
}

void ShowExitInfo(std::ostream& out, const fs::path& directory) {
  using namespace exitinfo;
  std::optional<fs::path> file = FindFile(directory, "EXITINFO.BBS");
  if (!file) return void(out << "[line] EXITINFO.BBS: missing\n");
  std::string bytes = ReadWhole(*file);
  Record record = AsRecord(bytes);
  Header(out, "line", *file);
  NoteRecordSize(out, bytes.size(), kSize);
  out << "  baud: " << GetWord(record, kBaud) << '\n'
      << "  name: " << TextOf(record, kName, kNameCapacity) << '\n'
      << "  city: " << TextOf(record, kCity, kCityCapacity) << '\n'
      << "  handle: " << TextOf(record, kHandle, kHandleCapacity) << '\n'
      << "  ansi: " << OnOff(GetByte(record, kTerminalFlags) & kAnsiBit) << '\n'
      << "  avatar: " << OnOff(GetByte(record, kUserFlags) & kAvatarBit) << '\n'
      << "  hidden: " << OnOff(GetByte(record, kUserFlags) & kHiddenBit) << '\n'
      << "  security: " << GetWord(record, kSecurity) << '\n'
      << "  minutes used: " << GetWord(record, kMinutesUsed) << '\n'
      << "  time left: " << GetWord(record, kTimeLeft) << '\n'
      << "  pages: " << GetWord(record, kPages) << '\n'
      << "  chat request: " << unsigned(GetByte(record, kChatRequest)) << '\n'
      << "  chat reason: " << TextOf(record, kChatReason, kChatReasonCapacity) << '\n';
}

void ShowModem(std::ostream& out, const fs::path& directory) {
  std::optional<fs::path> file = FindFile(directory, "MODEM.RA");
  if (!file) return void(out << "[line] MODEM.RA: missing\n");
  std::string bytes = ReadWhole(*file);
  Header(out, "line", *file);
  NoteRecordSize(out, bytes.size(), modem::kSize);
  out << "  com port: " << unsigned(GetByte(AsRecord(bytes), modem::kComPort)) << '\n';
}

}  // namespace

// The order of the calls is the order of the output, so changing it changes what a test compares.
void ShowBbs(std::ostream& out, const fs::path& ra_directory, const fs::path& line_directory) {
  ShowConfig(out, ra_directory);
  ShowUserOn(out, ra_directory);
  ShowActivity(out, ra_directory);
  ShowNodes(out, ra_directory);
  ShowLogs(out, "ra", ra_directory);
  ShowExitInfo(out, line_directory);
  ShowModem(out, line_directory);
  std::error_code ignored;
  // The two paths may name one directory, even when spelled differently, and its logs must then
  // appear once. With the error code fs::equivalent returns false on failure instead of throwing,
  // so the logs are then listed under both places.
  if (!fs::equivalent(ra_directory, line_directory, ignored)) ShowLogs(out, "line", line_directory);
}

}  // namespace bbsfiles
