/*
 * Feeds KeyDecoder terminal bytes and curses key codes and compares the result with the bytes a PC
 * program would read, where an extended key is NUL followed by a scan code. The table tests pass
 * each row through Decode, which uses a fresh decoder and calls Flush where the escape delay would
 * run out. The last two tests drive a decoder by hand, because they check its state between calls:
 * a sequence still partial, a key half read, a resize noted.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Units are bytes or library key codes; "then the escape delay passes" is kFlush.
constexpr int kFlush = -1;
// Both codes lie above 255 and above the KEY_ constants of ncurses, so they cannot be mistaken for
// a byte or a standard key. Decode registers only the first.
constexpr int kNamedCtrlLeft = 0x300;   // codes a terminal library gives named keys
constexpr int kNamedUnknown = 0x301;

// The cast keeps high bytes positive: where char is signed, \xff would otherwise become -1 and be
// taken for kFlush. A literal passed here ends at its first NUL, so a NUL unit has to be listed as
// a number.
std::vector<int> Bytes(std::string_view text) {
  std::vector<int> units;
  for (char c : text) units.push_back(static_cast<unsigned char>(c));
  return units;
}

// Output is drained after each unit, and bytes still held at the end are not forced out. A lone
// Esc therefore gives "" unless the row ends with kFlush, which gives "\x1b".
std::string Decode(const std::vector<int>& units) {
  KeyDecoder decoder;
  decoder.SetNamedKeyCodes({{kNamedCtrlLeft, 0x73}});
  std::string out;
  for (int unit : units) {
    if (unit == kFlush) {
      decoder.Flush();
    } else {
      decoder.Feed(unit);
    }
    while (decoder.Ready()) out += static_cast<char>(decoder.Next());
  }
  return out;
}

// The NUL is built by count because a plain "\0" literal would convert to an empty string.
// Ext(0x48) is the two bytes 00 48.
std::string Ext(uint8_t scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

struct Case {
  const char* name;
  std::vector<int> in;
  std::string out;
};

// Works on its own copy of units: Then(Bytes("\x1b"), {kFlush}) gives 27, -1.
std::vector<int> Then(std::vector<int> units, std::vector<int> more) {
  units.insert(units.end(), more.begin(), more.end());
  return units;
}

// No row here flushes, so each sequence must be settled by its own last byte. The modifier number
// is 1 plus Shift 1 and Ctrl 4, so 5 is Ctrl and 6 is Ctrl+Shift. A combination without its own
// code falls back to the plain key: Ctrl+Up reads as Up. Reports and unknown keys are swallowed
// whole, and the text after them still arrives.
TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  const Case cases[] = {
      {"F1 application", Bytes("\x1bOP"), Ext(0x3B)},
      {"F1 vt220", Bytes("\x1b[11~"), Ext(0x3B)},
      {"F1 linux console", Bytes("\x1b[[A"), Ext(0x3B)},
      {"F4", Bytes("\x1bOS"), Ext(0x3E)},
      {"F5", Bytes("\x1b[15~"), Ext(0x3F)},
      {"F6", Bytes("\x1b[17~"), Ext(0x40)},
      {"F10", Bytes("\x1b[21~"), Ext(0x44)},
      {"shifted F2 is F2", Bytes("\x1b[1;2Q"), Ext(0x3C)},
      {"Up", Bytes("\x1b[A"), Ext(0x48)},
      {"Up application", Bytes("\x1bOA"), Ext(0x48)},
      {"Down", Bytes("\x1b[B"), Ext(0x50)},
      {"Right", Bytes("\x1b[C"), Ext(0x4D)},
      {"Left", Bytes("\x1b[D"), Ext(0x4B)},
      {"Home", Bytes("\x1b[H"), Ext(0x47)},
      {"Home vt220", Bytes("\x1b[1~"), Ext(0x47)},
      {"Home rxvt", Bytes("\x1b[7~"), Ext(0x47)},
      {"End", Bytes("\x1b[F"), Ext(0x4F)},
      {"End vt220", Bytes("\x1b[4~"), Ext(0x4F)},
      {"PgUp", Bytes("\x1b[5~"), Ext(0x49)},
      {"PgDn", Bytes("\x1b[6~"), Ext(0x51)},
      {"Ins", Bytes("\x1b[2~"), Ext(0x52)},
      {"Del", Bytes("\x1b[3~"), Ext(0x53)},
      {"Ctrl+Left", Bytes("\x1b[1;5D"), Ext(0x73)},
      {"Ctrl+Right", Bytes("\x1b[1;5C"), Ext(0x74)},
      {"Ctrl+Home", Bytes("\x1b[1;5H"), Ext(0x77)},
      {"Ctrl+End", Bytes("\x1b[1;5F"), Ext(0x75)},
      {"Ctrl+PgUp", Bytes("\x1b[5;5~"), Ext(0x84)},
      {"Ctrl+PgDn", Bytes("\x1b[6;5~"), Ext(0x76)},
      {"Ctrl+Shift+Left", Bytes("\x1b[1;6D"), Ext(0x73)},
      {"Shift+Left is Left", Bytes("\x1b[1;2D"), Ext(0x4B)},
      {"Ctrl+Up is Up", Bytes("\x1b[1;5A"), Ext(0x48)},
      {"rxvt Ctrl+PgUp", Bytes("\x1b[5^"), Ext(0x84)},
      {"rxvt Ctrl+Left", Bytes("\x1bOd"), Ext(0x73)},
      {"Shift+Tab", Bytes("\x1b[Z"), Ext(0x0F)},
      {"keypad Enter", Bytes("\x1bOM"), "\r"},
      {"keypad 7", Bytes("\x1bOw"), "7"},
      {"a key then text", Bytes("\x1b[Ax"), Ext(0x48) + "x"},
      {"two keys", Bytes("\x1b[3~\x1bOQ"), Ext(0x53) + Ext(0x3C)},
      {"a report is no key", Bytes("\x1b[?1;2ca"), "a"},
      {"an unknown key is dropped", Bytes("\x1b[99~b"), "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.name;
}

// Alt comes as an Esc prefix or as the high bit: 0xf8 is 'x' (0x78) plus 0x80. 0xc3 and 0xe8 could
// also begin a UTF-8 character, so they wait for the delay or for a byte that cannot continue one.
// Unfinished sequences come out as typed, except Esc O, which is Alt+O. Literals such as "\x1b"
// "a" are split because the hex escape would absorb the next digit.
TEST(KeyDecoder, AltAndEsc) {
  const Case cases[] = {
      {"Alt+x as Esc prefix", Bytes("\x1bx"), Ext(0x2D)},
      {"Alt+Shift+x", Bytes("\x1bX"), Ext(0x2D)},
      {"Alt+q", Bytes("\x1bq"), Ext(0x10)},
      {"Alt+p", Bytes("\x1bp"), Ext(0x19)},
      {"Alt+a", Bytes("\x1b" "a"), Ext(0x1E)},
      {"Alt+l", Bytes("\x1bl"), Ext(0x26)},
      {"Alt+z", Bytes("\x1bz"), Ext(0x2C)},
      {"Alt+m", Bytes("\x1bm"), Ext(0x32)},
      {"Alt+period", Bytes("\x1b."), Ext(0x34)},
      {"Alt+x as meta bit", Bytes("\xf8"), Ext(0x2D)},
      {"Alt+A as meta bit", Bytes("\xc1"), Ext(0x1E)},
      {"Alt+C as meta bit, looks like UTF-8", Then(Bytes("\xc3"), {kFlush}), Ext(0x2E)},
      {"Alt+h, meta, looks like UTF-8 until the delay", Then(Bytes("\xe8"), {kFlush}),
       Ext(0x23)},
      {"meta then a plain byte", Bytes("\xe8" "a"), Ext(0x23) + "a"},
      {"lone Esc waits for the delay", Bytes("\x1b"), ""},
      {"lone Esc", Then(Bytes("\x1b"), {kFlush}), "\x1b"},
      {"Esc Esc", Then(Bytes("\x1b\x1b"), {kFlush}), "\x1b\x1b"},
      {"Esc then a digit", Bytes("\x1b" "1"), "\x1b" "1"},
      {"Esc then Enter", Bytes("\x1b\r"), "\x1b\r"},
      {"Esc then Backspace", Bytes("\x1b\x7f"), "\x1b\x08"},
      {"Esc O alone is Alt+O", Then(Bytes("\x1bO"), {kFlush}), Ext(0x18)},
      {"Esc [ alone", Then(Bytes("\x1b["), {kFlush}), "\x1b["},
      {"unfinished sequence", Then(Bytes("\x1b[1;5"), {kFlush}), "\x1b[1;5"},
      {"Esc [ [ alone", Then(Bytes("\x1b[["), {kFlush}), "\x1b[["},
      {"Esc [ [ then no function key", Bytes("\x1b[[x"), "\x1b[[x"},
      {"Esc then a library key", {0x1B, KEY_UP}, std::string("\x1b") + Ext(0x48)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.name;
}

// UTF-8 characters become one code page byte, so "ä" (c3 a4) reads as 84, and those outside the
// page vanish without disturbing the next key. Ctrl+@ is sent as 00 03, since a bare 0 would look
// like the first half of an extended key.
TEST(KeyDecoder, PlainBytesAndText) {
  const Case cases[] = {
      {"printable", Bytes("aZ ~1"), "aZ ~1"},
      {"DEL is Backspace", Bytes("\x7f"), "\x08"},
      {"Backspace", Bytes("\x08"), "\x08"},
      {"Enter", Bytes("\r"), "\r"},
      {"Tab", Bytes("\t"), "\t"},
      {"Ctrl+A", Bytes("\x01"), "\x01"},
      {"Ctrl+@ is the extended NUL", {0x00}, Ext(0x03)},
      {"UTF-8 a-umlaut", Bytes("ä"), "\x84"},
      {"UTF-8 full block", Bytes("█"), "\xdb"},
      {"UTF-8 sharp s between letters", Bytes("aßb"), "a\xe1" "b"},
      {"UTF-8 not in the code page", Bytes("øx"), "x"},
      {"UTF-8 four bytes", Bytes("\xf0\x9f\x98\x80y"), "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.name;
}

// A library code is a whole key in one unit, so nothing waits for a delay. Codes with no PC key,
// such as F11 or an unregistered name, produce nothing.
TEST(KeyDecoder, LibraryKeyCodes) {
  const Case cases[] = {
      {"F1", {KEY_F(1)}, Ext(0x3B)},
      {"F10", {KEY_F(10)}, Ext(0x44)},
      {"F11 is not a PC/XT key", {KEY_F(11)}, ""},
      {"Up", {KEY_UP}, Ext(0x48)},
      {"Down", {KEY_DOWN}, Ext(0x50)},
      {"Left", {KEY_LEFT}, Ext(0x4B)},
      {"Right", {KEY_RIGHT}, Ext(0x4D)},
      {"Home", {KEY_HOME}, Ext(0x47)},
      {"End", {KEY_END}, Ext(0x4F)},
      {"PgUp", {KEY_PPAGE}, Ext(0x49)},
      {"PgDn", {KEY_NPAGE}, Ext(0x51)},
      {"Ins", {KEY_IC}, Ext(0x52)},
      {"Del", {KEY_DC}, Ext(0x53)},
      {"Backspace", {KEY_BACKSPACE}, "\x08"},
      {"Enter", {KEY_ENTER}, "\r"},
      {"named Ctrl+Left", {kNamedCtrlLeft}, Ext(0x73)},
      {"a named key not asked for", {kNamedUnknown}, ""},
      {"library key then byte", {KEY_DC, 'q'}, Ext(0x53) + "q"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.name;
}

TEST(KeyDecoder, PartialUntilComplete) {
  KeyDecoder decoder;
  // The decoder must report itself partial from the first Esc on, and offer none of the five bytes
  // as keys before 'D' decides that this is Ctrl+Left.
  for (char c : std::string("\x1b[1;5")) {
    decoder.Feed(static_cast<unsigned char>(c));
    EXPECT_TRUE(decoder.Partial());
    EXPECT_FALSE(decoder.Ready());
  }
  decoder.Feed('D');
  EXPECT_FALSE(decoder.Partial());
  ASSERT_TRUE(decoder.Ready());
  EXPECT_EQ(decoder.Next(), 0);
  ASSERT_TRUE(decoder.Ready());  // the door sees a key waiting between the two reads
  EXPECT_EQ(decoder.Next(), 0x73);
  EXPECT_FALSE(decoder.Ready());
}

TEST(KeyDecoder, ResizeIsNotedNotTyped) {
  KeyDecoder decoder;
  decoder.Feed(KEY_RESIZE);
  EXPECT_FALSE(decoder.Ready());
  // Taking the note clears it, so one resize is reported once and the second call answers false.
  EXPECT_TRUE(decoder.TakeResize());
  EXPECT_FALSE(decoder.TakeResize());
}

}  // namespace
}  // namespace platform
