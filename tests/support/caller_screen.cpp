/*
 * Turns the door's bytes into what libvterm expects and reads the resulting cells back in PC
 * terms. Feed chooses the path by terminal kind: the PC kind goes byte by byte through FeedByte,
 * which gathers escape sequences and adapts some of them, while the two VT kinds only have their
 * characters converted or kept whole. All paths end in Emit, and libvterm's replies gather in
 * answers_ until TakeAnswers. Collected sequences and cut characters outlive a call, so the door's
 * output may be fed in pieces of any size.
 */
#include "support/caller_screen.h"

#include <vterm.h>

#include <string>

#include "platform/cp437.h"
#include "platform/local_console.h"

namespace test_support {
namespace {

using platform::Cp437ToUnicode;

// ANSI colour order to PC colour order (ANSI 1 is red, PC 1 is blue).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Three bytes are the longest form made here, enough up to U+FFFF. U+2588 becomes E2 96 88.
std::string Utf8(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// A colour that is not a palette index, such as the terminal's default, gives the fallback. Index
// 1 (red) becomes 4, and index 9 (bright red) becomes 8 + 4 = 12.
int PcColour(const VTermColor& colour, int fallback) {
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return fallback;
  int index = colour.indexed.idx;
  return index < 8 ? kAnsiToPc[index] : 8 + kAnsiToPc[(index - 8) & 7];
}

}  // namespace

CallerScreen::CallerScreen(int rows, int columns, CallerKind kind) : rows_(rows), columns_(columns), kind_(kind) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  // libvterm keeps this object's address for the callback, so the object must stay where it was
  // built.
  vterm_output_set_callback(
      vt_, [](const char* bytes, size_t size, void* self) { static_cast<CallerScreen*>(self)->answers_.append(bytes, size); },
      this);
  VTermState* state = vterm_obtain_state(vt_);
  // Bold then turns colours 0-7 into their bright versions, as PC terminals show it.
  vterm_state_set_bold_highbright(state, 1);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

void CallerScreen::Emit(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

namespace {

// How many bytes of UTF-8 text end with a whole character: all but a last one that is cut.
size_t WholeCharacters(std::string_view text) {
  // Looks back for the lead byte of the last character. For "A" E2 96, the second byte from the
  // end announces three bytes but only two are there, so 1 is returned. Three continuation bytes
  // at the end can complete even a four-byte character, so the text then counts as whole.
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<uint8_t>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace

void CallerScreen::Feed(std::string_view bytes) {
  switch (kind_) {
    case CallerKind::kPc:
      for (char c : bytes) FeedByte(static_cast<uint8_t>(c));
      break;
    case CallerKind::kVtCp437:
      for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        // libvterm is in UTF-8 mode, so a raw high byte would not be read as a CP437 glyph.
        Emit(byte < 0x80 ? std::string(1, c) : Utf8(Cp437ToUnicode(byte)));
      }
      break;
    case CallerKind::kVtUtf8: {
      // A character cut by the end of a read goes to the emulator with its rest: given in
      // two writes, libvterm can show it as U+FFFD.
      std::string text = cut_character_ + std::string(bytes);
      const size_t whole = WholeCharacters(text);
      cut_character_ = text.substr(whole);
      text.resize(whole);
      Emit(text);
      break;
    }
  }
}

std::string CallerScreen::TakeAnswers() {
  std::string taken;
  // The swap empties answers_, so an answer is handed out once.
  taken.swap(answers_);
  return taken;
}

void CallerScreen::FeedByte(uint8_t byte) {
  // A sequence stays open across calls until its final byte, 40h-7Eh. The '[' itself lies in that
  // range, which is why a final byte counts only from the third byte on.
  if (!sequence_.empty()) {
    sequence_ += static_cast<char>(byte);
    bool csi = sequence_.size() >= 2 && sequence_[1] == '[';
    if (sequence_.size() == 2 && !csi) {  // ESC and one more byte: pass it on
      Emit(sequence_);
      sequence_.clear();
    } else if (csi && sequence_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
      // The body is what stands between ESC[ and the final byte: "2" for ESC[2J, empty for ESC[s.
      std::string body = sequence_.substr(2, sequence_.size() - 3);
      // ESC 7 and ESC 8 are the VT save and restore. The literals are split because "\x1b7" would
      // be read as one longer hex escape.
      if (byte == 's' && body.empty()) Emit("\x1b" "7");
      else if (byte == 'u' && body.empty()) Emit("\x1b" "8");
      else if (byte == 'J' && body == "2") Emit(sequence_ + "\x1b[H");
      else Emit(sequence_);
      sequence_.clear();
    }
    return;
  }
  if (byte == 0x1B) {
    sequence_.assign(1, static_cast<char>(0x1B));
    return;
  }
  // Control bytes move the cursor by themselves, so they skip the wrap handling below.
  if (byte < 0x20 || byte == 0x7F) {
    Emit(std::string(1, static_cast<char>(byte)));
    return;
  }
  // Read before the glyph is drawn: after the last column libvterm holds the cursor there until
  // the next glyph, so the position afterwards would not tell column 79 from column 80.
  VTermPos before;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &before);
  Emit(Utf8(byte < 0x80 ? byte : Cp437ToUnicode(byte)));
  // The ANSI-BBS cursor goes to the next row at once after the last column.
  if (before.col == columns_ - 1) Emit("\r\n");
}

CallerCell CallerScreen::Cell(int x, int y) const {
  VTermScreenCell cell;
  // libvterm counts from 0 and takes the row first.
  VTermPos pos{y - 1, x - 1};
  vterm_screen_get_cell(vterm_obtain_screen(vt_), pos, &cell);
  CallerCell result;
  // A cell never written to holds 0 and reads as a space.
  result.code_point = cell.chars[0] ? cell.chars[0] : ' ';
  int fg = PcColour(cell.fg, 7);
  // Only the dark colours are raised, so one that libvterm has already brightened is not raised
  // twice.
  if (cell.attrs.bold && fg < 8) fg += 8;
  result.foreground = fg;
  result.background = PcColour(cell.bg, 0) & 7;
  result.blink = cell.attrs.blink;
  return result;
}

int CallerScreen::CursorX() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerScreen::CursorY() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

std::string CallerScreen::RowText(int y) const {
  std::string row;
  for (int x = 1; x <= columns_; ++x) row += Utf8(Cell(x, y).code_point);
  return row;
}

std::string CompareWithLocalScreen(const CallerScreen& caller, int rows) {
  const platform::TextScreen& local = platform::Screen();
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= 80; ++x) {
      platform::Cell mine = local.CellAt(x, y);
      CallerCell theirs = caller.Cell(x, y);
      // Local characters below 20h are compared as blanks.
      uint32_t glyph = mine.character < 0x80 ? (mine.character < 0x20 ? ' ' : mine.character)
                                             : Cp437ToUnicode(mine.character);
      // Attribute 1Eh gives foreground 14 on background 1. The top bit, blink, is left out of the
      // comparison.
      int fg = mine.attribute & 0x0F, bg = (mine.attribute >> 4) & 0x07;
      bool blank = glyph == ' ';
      // A blank cell shows only its background; its foreground cannot be seen.
      if (theirs.code_point != glyph || theirs.background != bg || (!blank && theirs.foreground != fg)) {
        return "cell " + std::to_string(x) + "," + std::to_string(y) + ": local '" + Utf8(glyph) + "' fg " +
               std::to_string(fg) + " bg " + std::to_string(bg) + ", caller '" + Utf8(theirs.code_point) +
               "' fg " + std::to_string(theirs.foreground) + " bg " + std::to_string(theirs.background);
      }
    }
  }
  return {};
}

}  // namespace test_support
