/*
 * Parses the text of a description into a Description, one line at a time. Parser::Parse cuts out
 * a line, Tokenize splits it into words and quoted texts, and ParseItem uses up those tokens from
 * left to right through the shared index next_. The fields of a caller or online line are looked
 * up in tables whose entries hold the key, the kind of value and a function that stores it. The
 * first mistake throws DescriptionError with the current line number, so no partial result is
 * returned. What was given on earlier lines is remembered for the whole text, while the tokens
 * last for one line.
 */
#include "description.h"

#include <array>
#include <cctype>

namespace bbsfiles {

namespace {

// The kind keeps a quoted text apart from a bare word with the same letters: "in-ra" in quotes is
// not the option in-ra, and a quoted number is not a number.
struct Token {
  enum Kind { kWord, kText } kind;
  std::string value;
};

// Returns -1 for anything that is not a hex digit, which the callers test as a sign of bad input.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the quoted text that starts at line[pos] (the opening quote); leaves pos after the
// closing quote.
std::string ReadText(std::string_view line, size_t& pos, int number) {
  std::string text;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    // The range tests need an unsigned value, as a plain char may be negative from 80h up.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"') {
      ++pos;
      return text;
    }
    if (c == '\\') {
      // A backslash at the very end of the line leaves the loop and is reported as an unterminated
      // text.
      if (++pos == line.size()) break;
      switch (line[pos]) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'r': text += '\r'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'x': {
          // A digit beyond the end of the line counts as a bad one, so a short escape gives the
          // same error as a wrong letter.
          int high = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
          int low = pos + 2 < line.size() ? HexDigit(line[pos + 2]) : -1;
          if (high < 0 || low < 0) throw DescriptionError(number, "\\x needs two hex digits");
          // Exactly two digits are taken: \x41B is 4 * 16 + 1 = 65, the letter A, followed by a
          // plain B.
          text += static_cast<char>(high * 16 + low);
          // Leaves pos on the second digit; the loop's own step then moves past it.
          pos += 2;
          break;
        }
        default:
          throw DescriptionError(number, std::string("unknown escape \\") + line[pos] +
                                             " (known: \\\\ \\\" \\r \\n \\t \\xHH)");
      }
    } else if ((byte < 0x20 && c != '\t') || byte >= 0x7F) {
      // A raw tab is let through, but a raw letter outside ASCII is refused and must be written
      // byte by byte.
      throw DescriptionError(number, "a raw control byte or byte 7Fh-FFh in a text; write it as \\xHH");
    } else {
      text += c;
    }
  }
  throw DescriptionError(number, "unterminated text (the closing \" is missing)");
}

// A # starts a comment only outside quotes, since ReadText has by then consumed any that stands
// inside a text.
std::vector<Token> Tokenize(std::string_view line, int number) {
  std::vector<Token> tokens;
  size_t pos = 0;
  while (pos < line.size()) {
    char c = line[pos];
    if (c == ' ' || c == '\t') {
      ++pos;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      tokens.push_back({Token::kText, ReadText(line, pos, number)});
    } else {
      // A quote or # ends a word even without a space, so name"Bob" gives a word and a text. The
      // first character is none of these four, so a word is never empty and the loop moves on.
      size_t end = line.find_first_of(" \t\"#", pos);
      if (end == std::string_view::npos) end = line.size();
      tokens.push_back({Token::kWord, std::string(line.substr(pos, end - pos))});
      pos = end;
    }
  }
  return tokens;
}

// What follows a field's key: a quoted text, a number up to `max`, or nothing.
enum class ValueKind { kText, kNumber, kFlag };

// One row of a field table. ParseFields reads the value that kind calls for and hands set both a
// text and a number, of which the unused one is empty or 0.
template <typename Target>
struct Field {
  std::string_view key;
  ValueKind kind;
  // Largest number accepted, checked before set narrows it, so it must fit the member's type:
  // 65535 for uint16_t, 255 for uint8_t. It is 0 and unused for texts and flags.
  unsigned max;
  void (*set)(Target&, const std::string& text, unsigned number);
};

// The array size must match the number of rows. If it is larger, the spare rows have an empty key,
// which would show up in the list that KeyList makes.
const std::array<Field<Caller>, 13> kCallerFields{{
    {"name", ValueKind::kText, 0, [](Caller& c, const std::string& t, unsigned) { c.name = t; }},
    {"handle", ValueKind::kText, 0, [](Caller& c, const std::string& t, unsigned) { c.handle = t; }},
    {"city", ValueKind::kText, 0, [](Caller& c, const std::string& t, unsigned) { c.city = t; }},
    {"baud", ValueKind::kNumber, 65535, [](Caller& c, const std::string&, unsigned n) { c.baud = uint16_t(n); }},
    {"time-left", ValueKind::kNumber, 65535,
     [](Caller& c, const std::string&, unsigned n) { c.time_left = uint16_t(n); }},
    {"security", ValueKind::kNumber, 65535,
     [](Caller& c, const std::string&, unsigned n) { c.security = uint16_t(n); }},
    {"minutes-used", ValueKind::kNumber, 65535,
     [](Caller& c, const std::string&, unsigned n) { c.minutes_used = uint16_t(n); }},
    {"pages", ValueKind::kNumber, 65535, [](Caller& c, const std::string&, unsigned n) { c.pages = uint16_t(n); }},
    {"ansi", ValueKind::kFlag, 0, [](Caller& c, const std::string&, unsigned) { c.ansi = true; }},
    {"avatar", ValueKind::kFlag, 0, [](Caller& c, const std::string&, unsigned) { c.avatar = true; }},
    {"hidden", ValueKind::kFlag, 0, [](Caller& c, const std::string&, unsigned) { c.hidden = true; }},
    {"chat-request", ValueKind::kFlag, 0, [](Caller& c, const std::string&, unsigned) { c.chat_request = true; }},
    {"chat-reason", ValueKind::kText, 0, [](Caller& c, const std::string& t, unsigned) { c.chat_reason = t; }},
}};

// The raw attribute byte and the two named bits are or-ed, so their order does not matter.
const std::array<Field<OnlineUser>, 8> kOnlineFields{{
    {"line", ValueKind::kNumber, 255, [](OnlineUser& u, const std::string&, unsigned n) { u.line = uint8_t(n); }},
    {"name", ValueKind::kText, 0, [](OnlineUser& u, const std::string& t, unsigned) { u.name = t; }},
    {"baud", ValueKind::kNumber, 65535,
     [](OnlineUser& u, const std::string&, unsigned n) { u.baud = uint16_t(n); }},
    {"status", ValueKind::kNumber, 255,
     [](OnlineUser& u, const std::string&, unsigned n) { u.status = uint8_t(n); }},
    {"hidden", ValueKind::kFlag, 0, [](OnlineUser& u, const std::string&, unsigned) { u.attribute |= 0x01; }},
    {"dnd", ValueKind::kFlag, 0, [](OnlineUser& u, const std::string&, unsigned) { u.attribute |= 0x08; }},
    {"attribute", ValueKind::kNumber, 255,
     [](OnlineUser& u, const std::string&, unsigned n) { u.attribute |= uint8_t(n); }},
    {"description", ValueKind::kText, 0,
     [](OnlineUser& u, const std::string& t, unsigned) { u.description = t; }},
}};

// Used only in the message for an unknown item. It is not derived from the branches in ParseItem,
// so a new item has to be added in both places.
constexpr std::string_view kItems = "sysop, bbs-text, log-template, com-port, caller, online, activity, node";

template <typename Table>
std::string KeyList(const Table& table) {
  // Built from the table itself, so the message names a new field without further work.
  std::string list;
  for (const auto& field : table) list += (list.empty() ? "" : ", ") + std::string(field.key);
  return list;
}

// Good for one text: Parse does not reset what it has gathered, which is why ParseDescription
// makes a new Parser each time.
class Parser {
 public:
  Description Parse(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      // Lets a file with CR LF line ends parse like one with LF; otherwise the CR would stick to
      // the last word.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Raised before Tokenize, which needs it for its errors, and for blank and comment lines
      // too, so it matches what an editor shows.
      ++line_;
      tokens_ = Tokenize(line, line_);
      next_ = 0;
      if (!tokens_.empty()) ParseItem();
      start = end + 1;
    }
    return description_;
  }

 private:
  void ParseItem() {
    // The reference stays valid while the item is parsed, because only next_ moves and tokens_ is
    // not changed until the next line.
    const Token& first = tokens_[next_++];
    if (first.kind != Token::kWord) Fail("a line starts with the name of an item, not with a text");
    const std::string& item = first.value;
    if (item == "sysop") {
      Once("sysop");
      description_.sysop = ExpectText("sysop");
    } else if (item == "bbs-text") {
      Once("bbs-text");
      description_.bbs_text = ExpectText("bbs-text");
    } else if (item == "log-template") {
      Once("log-template");
      description_.log_template = ExpectText("log-template");
      // Kept because LayOut, which runs after parsing, is where a template that does not fit is
      // found.
      description_.log_template_line = line_;
      // The option may be absent. Any other word here is left in place and refused by the check at
      // the end of this function.
      if (next_ < tokens_.size() && tokens_[next_].kind == Token::kWord && tokens_[next_].value == "in-ra") {
        description_.log_in_ra = true;
        ++next_;
      }
    } else if (item == "com-port") {
      Once("com-port");
      description_.com_port = uint8_t(ExpectNumber("com-port", 255));
    } else if (item == "caller") {
      ParseFields(kCallerFields, "caller", description_.caller);
    } else if (item == "online") {
      OnlineUser user;
      ParseFields(kOnlineFields, "online", user);
      // Every online line adds a user of its own, in the order of the text, and fields left out
      // keep their defaults.
      description_.online.push_back(user);
    } else if (item == "activity") {
      int line = int(ExpectNumber("line", 255));
      // The number is part of the name, so each line may have one activity. It is taken after
      // conversion, so 10 and 0x0A count as the same line.
      Once("activity " + std::to_string(line));
      description_.activity[line] = ExpectText("activity");
    } else if (item == "node") {
      int line = int(ExpectNumber("line", 255));
      // Texts for the same line are joined in order with nothing between them, so a long node file
      // can be spread over several lines.
      description_.nodes[line] += ExpectText("node");
    } else {
      Fail("unknown item \"" + item + "\"; the items are " + std::string(kItems));
    }
    // Catches what an item did not use, such as a second text after sysop.
    if (next_ < tokens_.size()) Fail("unexpected \"" + tokens_[next_].value + "\" after " + item);
  }

  // Key-value fields of a caller or online line. A caller's fields may be spread over
  // several lines, each given once; an online line's fields are its own.
  template <typename Table, typename Target>
  void ParseFields(const Table& table, const std::string& item, Target& target) {
    // Holds the fields of this one line. An online line is checked against it, as the next may
    // repeat the same keys for another user; a caller's fields are checked against the whole text
    // through Once.
    std::map<std::string, int> given_here;
    while (next_ < tokens_.size()) {
      const Token& key = tokens_[next_++];
      const auto* field = Find(table, key.value);
      if (key.kind != Token::kWord || !field) {
        Fail("unknown " + item + " field \"" + key.value + "\"; the fields are " + KeyList(table));
      }
      std::string name = item + " " + key.value;
      if (item == "caller") Once(name);
      else if (!given_here.emplace(name, line_).second) Fail(name + " given twice");
      switch (field->kind) {
        case ValueKind::kText: field->set(target, ExpectText(name), 0); break;
        // The bare key is passed here, not the name with the item before it, so that ExpectNumber
        // can recognise "line" and word its message to suit.
        case ValueKind::kNumber: field->set(target, "", ExpectNumber(key.value, field->max)); break;
        case ValueKind::kFlag: field->set(target, "", 0); break;
      }
    }
  }

  template <typename Table>
  static const typename Table::value_type* Find(const Table& table, const std::string& key) {
    for (const auto& field : table) {
      if (field.key == key) return &field;
    }
    return nullptr;
  }

  std::string ExpectText(const std::string& what) {
    if (next_ == tokens_.size()) Fail(what + " needs a quoted text");
    const Token& token = tokens_[next_++];
    if (token.kind != Token::kText) Fail(what + " needs a quoted text, not " + token.value);
    return token.value;
  }

  unsigned ExpectNumber(const std::string& what, unsigned max) {
    if (next_ == tokens_.size()) Fail(what + " needs a number");
    const Token& token = tokens_[next_++];
    const std::string& word = token.value;
    // Needs a digit after the prefix. A lone "0x" is read as decimal instead and fails at the x.
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    unsigned long long value = 0;
    bool good = token.kind == Token::kWord && !word.empty();
    for (size_t i = hex ? 2 : 0; good && i < word.size(); ++i) {
      int digit = hex ? HexDigit(word[i]) : (std::isdigit(static_cast<unsigned char>(word[i])) ? word[i] - '0' : -1);
      good = digit >= 0;
      // For a bad digit the -1 turns into a huge value here, but good is already false and the
      // number is refused before it is used. A good one such as 0x1F gives 1 * 16 + 15 = 31.
      value = value * (hex ? 16 : 10) + unsigned(digit);
      if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull + 1;  // stays out of range, never wraps
    }
    if (!good) Fail("bad number \"" + word + "\" for " + what);
    // A sign is not a digit, so -1 has already failed as a bad number and only values that are too
    // large arrive here.
    if (value > max) {
      std::string name = what == "line" ? "line number" : what;
      Fail(name + " " + word + " is out of range 0-" + std::to_string(max));
    }
    return unsigned(value);
  }

  // Items and caller fields that may be given once only.
  void Once(const std::string& name) {
    // emplace leaves an existing entry alone, so the message can name the line where the item
    // first stood.
    auto [it, fresh] = given_.emplace(name, line_);
    if (!fresh) Fail(name + " given twice (first on line " + std::to_string(it->second) + ")");
  }

  [[noreturn]] void Fail(const std::string& message) const { throw DescriptionError(line_, message); }

  Description description_;
  std::map<std::string, int> given_;
  int line_ = 0;
  std::vector<Token> tokens_;
  size_t next_ = 0;
};

}  // namespace

Description ParseDescription(std::string_view text) { return Parser().Parse(text); }

}  // namespace bbsfiles
