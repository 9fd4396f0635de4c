/*
 * Builds the values the end-to-end tests compare a finished visit with, and checks the files the
 * visit leaves behind. Screen rows are put together as three parallel 80-character strings (text,
 * foreground, background), one code page 437 byte per column, and the text becomes UTF-8 only
 * through Utf8 when it is compared with the screen. Message blocks stay as raw bytes, since they
 * are compared with file contents. The record check goes by content, while the write check goes by
 * modification time and needs Backdate to run before the visit.
 */
#include "e2e/who_online.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <regex>

#include "platform/cp437.h"
#include "support/test_support.h"

namespace e2e {
namespace {

constexpr time_t kLongAgo = 978307200;  // 2001-01-01

// Also cuts text longer than 80 bytes, so a row keeps its width whatever it is given.
std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// The count must not be negative: the cast would turn -1 into a huge length, which std::string
// refuses by throwing.
std::string Repeat(int count, char c) { return std::string(static_cast<size_t>(count), c); }

// "[" KEY "] - what" pieces: white, with the key in yellow.
struct Choice {
  std::string before, key, after;
};

// Text and colours grow by the same length for each piece, which keeps column i of one matched to
// column i of the other. "[", "R", "] - Exit" gives the colours "f", "e", "ffffffff"; the padding
// after the last piece gets '.', so its foreground is not compared.
Row Prompt(const std::vector<Choice>& choices) {
  Row row;
  for (const Choice& c : choices) {
    row.text += c.before + c.key + c.after;
    row.fore += Repeat(static_cast<int>(c.before.size()), 'f') + Repeat(static_cast<int>(c.key.size()), 'e') +
                Repeat(static_cast<int>(c.after.size()), 'f');
  }
  row.text = Padded(row.text);
  row.fore.resize(80, '.');
  row.back = Repeat(80, '0');
  return row;
}

// Low byte first: 2D 01 reads as 0x012D, 301. The casts through uint8_t keep a byte of 80h or more
// from being sign-extended into the high half. The caller makes sure that offset + 1 is inside the
// record.
uint16_t Word(const std::string& record, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(record[offset]) | static_cast<uint8_t>(record[offset + 1]) << 8);
}

void PutWord(std::string& record, size_t offset, uint16_t value) {
  record[offset] = static_cast<char>(value & 0xFF);
  record[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace

// 20 + 37 + 21 makes the 78 columns of a notice; the log-off text is 10 + 55 + 13. A change of
// wording needs new padding.
const std::string kLogOnNotice = Repeat(20, ' ') + "Hip hip Horray, I have just Logged On" + Repeat(21, ' ');
const std::string kLogOffNotice =
    Repeat(10, ' ') + "Sorry, I am not online anymore, Catch you later dude..." + Repeat(13, ' ');

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) out += c;
    else out += platform::Cp437Utf8(byte);
  }
  return out;
}

Row BlankRow() { return {Repeat(80, ' '), Repeat(80, '.'), Repeat(80, '0')}; }

// The header row uses the same columns as ListRow: 27 for the name, 49 for the status, and the
// line number from column 77.
std::vector<Row> TitleRows() {
  std::string title = "Brindlecourt v2.3 -     Vorn Softwares";
  return {
      // Top and left edges light blue, right and bottom edges black, all on blue.
      {"\xDA" + Repeat(78, '\xC4') + "\xBF", Repeat(79, '9') + "0", Repeat(80, '1')},
      {"\xB3 " + title + Repeat(76 - static_cast<int>(title.size()), ' ') + " \xB3",
       "9." + Repeat(static_cast<int>(title.size()), 'a') + Repeat(76 - static_cast<int>(title.size()), '.') + ".0",
       Repeat(80, '1')},
      {"\xC0" + Repeat(78, '\xC4') + "\xD9", "9" + Repeat(79, '0'), Repeat(80, '1')},
      BlankRow(),
      BlankRow(),
      {Padded("User Name" + Repeat(18, ' ') + "Status" + Repeat(43, ' ') + "Line"),
       Repeat(27, 'e') + Repeat(49, 'c') + "aaaa", Repeat(80, '0')},
      {Repeat(80, '\xCD'), Repeat(80, '2'), Repeat(80, '0')},
      BlankRow(),
  };
}

// The name may take up to 27 characters and the status up to 49, or the padding count goes
// negative.
Row ListRow(const std::string& name, const std::string& status, int line) {
  std::string number = std::to_string(line);
  Row row;
  row.text = name + Repeat(27 - static_cast<int>(name.size()), ' ') + status +
             Repeat(49 - static_cast<int>(status.size()), ' ') + number;
  row.text = Padded(row.text);
  row.fore = Repeat(27, 'e') + Repeat(49, 'c') + Repeat(static_cast<int>(number.size()), 'a');
  row.fore.resize(80, '.');
  row.back = Repeat(80, '0');
  return row;
}

Row EndPrompt(bool with_message) {
  std::vector<Choice> choices = {{"[", "ENTER", "] - Exit, "}, {"[", "R", "] - Relist users online"}};
  if (with_message) choices.push_back({", [", "M", "] - Send an online Message"});
  return Prompt(choices);
}

Row PagePrompt(bool with_message) {
  std::vector<Choice> choices = {{"[", "ENTER", "] - Continue list, "}};
  if (with_message) choices.push_back({"[", "M", "] - Send an online Message, "});
  choices.push_back({"[", "ESC", "] - Exit"});
  return Prompt(choices);
}

std::string Block(const std::string& sender, int line, const std::string& text) {
  const std::string rule = Repeat(78, '\xC4');
  return "\r\n"
         "\x0B[497 " + sender + " \x0B[496 " + std::to_string(line) + ":\r\n" +
         rule + "\r\n" + text + "\r\n" + rule + "\r\n" +
         "This message was sent by Brindlecourt v2.3\r\n"
         "\r\n"
         "\x0B[258\x01\r\n";
}

// Only the start of the name is tested, so other files beginning with NODE or node are returned
// too, each under its spelling on disk.
std::map<std::string, std::string> NodeFiles(const std::string& ra) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ra)) {
    std::string name = entry.path().filename();
    if (name.starts_with("NODE") || name.starts_with("node")) files[name] = test_support::ReadFile(entry.path());
  }
  return files;
}

std::vector<std::string> LogTexts(const std::string& log, const std::string& tag) {
  // Group 4 is the tag and group 5 the text; the hour takes group 3, while minutes and seconds
  // have none.
  static const std::regex kLine(
      R"(> (0[1-9]|[12][0-9]|3[01])-(Jan|Feb|Mer|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
      R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] (RA[0-9]{2,3}) (.*))");
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find("\r\n", at);
    std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? log.size() : end + 2;
    std::smatch match;
    // A last line without its CR LF counts as malformed even if its form is right.
    if (end != std::string::npos && std::regex_match(line, match, kLine) && match[4] == tag) {
      texts.push_back(match[5]);
    } else {
      texts.push_back("malformed: " + line);
    }
  }
  return texts;
}

void Backdate(const std::string& path) {
  utimbuf times{kLongAgo, kLongAgo};
  utime(path.c_str(), &times);
}

// A file that does not exist counts as not written. Without an earlier Backdate, an ordinary
// file's time differs from kLongAgo and this returns true.
bool WrittenSinceBackdate(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && info.st_mtime != kLongAgo;
}

std::string RecordDifference(const std::string& before, const std::string& after) {
  constexpr size_t kMinutesUsed = 721, kTimeLeft = 1293;
  // Both records must reach past the later word, at least 1295 bytes, before Word may read them.
  if (before.size() != after.size() || before.size() < kTimeLeft + 2) {
    return "sizes " + std::to_string(before.size()) + " and " + std::to_string(after.size());
  }
  // The words widen to int, so time that went up gives a negative count and is reported, not
  // wrapped round.
  int counted = Word(before, kTimeLeft) - Word(after, kTimeLeft);
  if (counted < 0 || counted > 1) return "time left went from " + std::to_string(Word(before, kTimeLeft)) + " to " +
                                         std::to_string(Word(after, kTimeLeft));
  // With 45 minutes left before and 44 after, counted is 1, and 10 minutes used must have become
  // 11. With no minute counted, the record must be unchanged byte for byte.
  std::string expected = before;
  PutWord(expected, kTimeLeft, static_cast<uint16_t>(Word(before, kTimeLeft) - counted));
  PutWord(expected, kMinutesUsed, static_cast<uint16_t>(Word(before, kMinutesUsed) + counted));
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != expected[i]) return "byte " + std::to_string(i) + " differs";
  }
  return {};
}

}  // namespace e2e
