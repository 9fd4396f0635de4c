#include "editor/field_editor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/terminal_view.h"
#include "support/fake_fossil.h"
#include "support/fake_keyboard.h"

namespace {

namespace scan = platform::scan;

constexpr char kFill = '\xB0';

// An extended key inside a string of keys.
std::string Ext(uint8_t scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

void Queue(platform::FakeKeyboard& keyboard, const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      keyboard.PressExtended(static_cast<uint8_t>(keys[++i]));
    } else {
      keyboard.Type(keys.substr(i, 1));
    }
  }
}

// The characters of `len` cells from screen column x of row y.
std::string Cells(int x, int y, int len) {
  std::string text;
  for (int i = 0; i < len; ++i) text += static_cast<char>(platform::Screen().CellAt(x + i, y).character);
  return text;
}

std::string Shown(const std::string& text, int len) { return text + std::string(len - text.size(), kFill); }

// The fake keyboard's keys, with a look at the field each time the editor takes one: what
// the sysop sees while the editor waits.
class WatchedKeyboard final : public platform::Keyboard {
 public:
  WatchedKeyboard(int x, int y, int len) : x_(x), y_(y), len_(len) {}
  bool KeyPressed() override { return fake.KeyPressed(); }
  uint8_t ReadKey() override {
    fields.push_back(Cells(x_, y_, len_));
    shapes.push_back(platform::Screen().GetCursorShape());
    return fake.ReadKey();
  }
  platform::FakeKeyboard fake;
  std::vector<std::string> fields;
  std::vector<platform::CursorShape> shapes;

 private:
  int x_, y_, len_;
};

class FieldEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreen();
    platform::UseKeyboard(&keys);
    editor::EditStart();
  }
  void TearDown() override {
    platform::UseKeyboard(nullptr);
    platform::ResetScreen();
    editor::EditStart();
  }
  std::string Edit(const std::string& typed, std::string_view initial, uint8_t len, uint8_t start) {
    Queue(keys, typed);
    std::string result = editor::EditField(initial, kX, kY, len, start, 11, 3);
    EXPECT_EQ(keys.Pending(), 0u) << "keys left unread";
    return result;
  }
  int CursorPos() const { return platform::Screen().WhereX() - kX + 1; }

  static constexpr uint8_t kX = 5, kY = 7;
  platform::FakeKeyboard keys;
};

TEST_F(FieldEditorTest, Editing) {
  struct Case {
    const char* what;
    std::string initial;
    uint8_t len, start, case_mode;
    bool insert;
    std::string keys, result, shown;
    int cursor;
  };
  const Case cases[] = {
      {"typing into an empty field", "", 10, 1, 0, true, "abc\r", "abc", "abc", 4},
      {"insert in the middle", "ad", 10, 2, 0, true, "bc\r", "abcd", "abcd", 4},
      {"overwrite replaces, then appends", "abcd", 10, 2, 0, false, "XYZW\r", "aXYZW", "aXYZW", 6},
      {"full field: insert at the first cell drops the last", "abcde", 5, 1, 0, true, "x\r", "xabcd", "xabcd", 2},
      {"full field: typing past the last cell is refused", "abcde", 5, 1, 0, true, Ext(scan::kEnd) + "x\r",
       "abcde", "abcde", 6},
      {"overwrite of the last cell, then refused", "abcde", 5, 5, 0, false, "xy\r", "abcdx", "abcdx", 6},
      {"five-digit level starts on the fifth digit", "65535", 5, 6, 4, true, "\r", "65535", "65535", 5},
      {"a digit at the fifth digit pushes the old one out", "65535", 5, 6, 4, true, "7\r", "65537", "65537", 6},
      {"backspace deletes left of the cursor", "abc", 10, 3, 0, true, "\b\r", "ac", "ac", 2},
      {"backspace at the first cell does nothing", "ab", 10, 1, 0, true, "\b\r", "ab", "ab", 1},
      {"del deletes under the cursor", "abc", 10, 2, 0, true, Ext(scan::kDel) + "\r", "ac", "ac", 2},
      {"del past the end does nothing", "abc", 10, 4, 0, true, Ext(scan::kDel) + "\r", "abc", "abc", 4},
      {"left stops at 1, right at the end + 1", "ab", 10, 2, 0, true,
       Ext(scan::kLeft) + Ext(scan::kLeft) + Ext(scan::kRight) + Ext(scan::kRight) + Ext(scan::kRight) +
           Ext(scan::kRight) + "\r",
       "ab", "ab", 3},
      {"home and end", "abc", 10, 2, 0, true, Ext(scan::kHome) + "<" + Ext(scan::kEnd) + ">\r", "<abc>", "<abc>", 6},
      {"controls and unknown keys do nothing; 80h-FFh are taken", "a", 10, 2, 0, true,
       std::string("\x01\x09\x1a") + Ext(scan::kAltX) + Ext(scan::kCtrlLeft - 1) + "\x80\xff\r", "a\x80\xff",
       "a\x80\xff", 4},
      {"DEL is backspace", "abc", 10, 3, 0, true, "\x7f\x7f\x7f" "d\r", "dc", "dc", 2},
      {"a start past the text goes to the first cell", "ab", 10, 9, 0, true, "x\r", "xab", "xab", 2},
      {"a text longer than the field is cut", "abcdefgh", 5, 1, 0, true, "\r", "abcde", "abcde", 1},
      {"Esc returns the initial text after edits", "abc", 10, 4, 0, true,
       std::string("xy\b") + Ext(scan::kHome) + "z\x1b", "abc", "zabcx", 2},
      {"Esc returns the initial text uncut", "abcdefgh", 5, 1, 0, true, "\x1b", "abcdefgh", "abcde", 1},
      {"Esc returns the initial text unconverted", "abc", 10, 1, 1, true, "\x1b", "abc", "ABC", 1},
      {"upper case", "", 10, 1, 1, true, "abc 1\x84\r", "ABC 1\x84", "ABC 1\x84", 7},
      {"lower case", "MiXeD", 10, 6, 2, true, "!\r", "mixed!", "mixed!", 7},
      {"first letters capital", "jOHN o'BRIEN", 20, 13, 3, true, " jR\r", "John O'brien Jr", "John O'brien Jr",
       16},
      {"digits only refuses the rest", "", 10, 1, 4, true, "1a2 -3.Z\r", "123", "123", 4},
      {"digits only: backspace, del and the cursor keys work", "12345", 5, 6, 4, true,
       Ext(scan::kHome) + Ext(scan::kDel) + Ext(scan::kEnd) + "\b" + Ext(scan::kLeft) + "9\r", "2394", "2394", 4},
  };
  for (const Case& c : cases) {
    editor::EditCaseMode = c.case_mode;
    editor::EditInsertMode = c.insert;
    platform::ResetScreen();
    EXPECT_EQ(Edit(c.keys, c.initial, c.len, c.start), c.result) << c.what;
    EXPECT_EQ(Cells(kX, kY, c.len), Shown(c.shown, c.len)) << c.what;
    EXPECT_EQ(CursorPos(), c.cursor) << c.what;
    EXPECT_EQ(platform::Screen().WhereY(), kY) << c.what;
  }
}

TEST_F(FieldEditorTest, FieldIsDrawnInItsColoursAndNothingAroundIt) {
  EXPECT_EQ(Edit("\r", "ab", 4, 3), "ab");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(platform::Screen().CellAt(kX + i, kY).attribute, 0x3B) << i;
  EXPECT_EQ(platform::Screen().CellAt(kX - 1, kY), platform::Cell{});
  EXPECT_EQ(platform::Screen().CellAt(kX + 4, kY), platform::Cell{});
  // The colours stay set for whoever writes next.
  EXPECT_EQ(platform::Screen().Attribute(), 0x3B);
}

TEST_F(FieldEditorTest, FillCharacterAndRedisplayAfterDeleting) {
  editor::EditFillChar = '.';
  EXPECT_EQ(Edit("\b\b\b\r", "abcdef", 8, 7), "abc");
  EXPECT_EQ(Cells(kX, kY, 8), "abc.....");
}

TEST_F(FieldEditorTest, PositionsAreInsideTheWindowAndTheLastColumnNeverScrolls) {
  platform::TextScreen& screen = platform::Screen();
  screen.SetWindow(11, 3, 70, 20);
  screen.GotoXY(1, 1);
  screen.Write("top");
  Queue(keys, "xy\r");
  EXPECT_EQ(editor::EditField("", 2, 2, 4, 1, 15, 1), "xy");
  EXPECT_EQ(Cells(12, 4, 4), Shown("xy", 4));
  EXPECT_EQ(screen.WhereX(), 4);
  EXPECT_EQ(screen.WhereY(), 2);

  // A field ending in the window's bottom-right cell.
  Queue(keys, "abcd\r");
  EXPECT_EQ(editor::EditField("", 57, 18, 4, 1, 15, 1), "abcd");
  EXPECT_EQ(Cells(67, 20, 4), "abcd");
  EXPECT_EQ(Cells(11, 3, 3), "top");
}

TEST_F(FieldEditorTest, CaseModeShowsAfterEveryKey) {
  WatchedKeyboard watched(kX, kY, 5);
  platform::UseKeyboard(&watched);
  editor::EditCaseMode = editor::kCaseUpper;
  Queue(watched.fake, "abc\r");
  EXPECT_EQ(editor::EditField("", kX, kY, 5, 1, 11, 3), "ABC");
  EXPECT_EQ(watched.fields,
            (std::vector<std::string>{Shown("", 5), Shown("A", 5), Shown("AB", 5), Shown("ABC", 5)}));
}

TEST_F(FieldEditorTest, InsAndTheCursorShapes) {
  constexpr platform::CursorShape kUnderline{6, 7}, kBlock{0, 7};
  WatchedKeyboard watched(kX, kY, 5);
  platform::UseKeyboard(&watched);
  Queue(watched.fake, std::string("a") + Ext(scan::kIns) + Ext(scan::kHome) + "b\r");
  EXPECT_EQ(editor::EditField("xy", kX, kY, 5, 1, 11, 3), "bxy");
  // Key by key: a, the 0 and scan code of Ins, then Home and b under the block, Enter.
  EXPECT_EQ(watched.shapes, (std::vector<platform::CursorShape>{kUnderline, kUnderline, kUnderline, kBlock, kBlock,
                                                                 kBlock, kBlock}));
  EXPECT_FALSE(editor::EditInsertMode);
  EXPECT_EQ(platform::Screen().GetCursorShape(), kBlock);
  // What the sysop's terminal makes of them: very visible, and normal.
  EXPECT_EQ(platform::terminal_view::CursorVisibility(kBlock), 2);
  EXPECT_EQ(platform::terminal_view::CursorVisibility(kUnderline), 1);

  // The next field starts in overwrite mode with the block; Ins brings the underline back.
  platform::Screen().SetCursorShape(kUnderline);
  watched.shapes.clear();
  Queue(watched.fake, std::string("z") + Ext(scan::kIns) + "\r");
  EXPECT_EQ(editor::EditField("xy", kX, kY, 5, 1, 11, 3), "zy");
  EXPECT_EQ(watched.shapes.front(), kBlock);
  EXPECT_TRUE(editor::EditInsertMode);
  EXPECT_EQ(platform::Screen().GetCursorShape(), kUnderline);
}

TEST_F(FieldEditorTest, ExitKeys) {
  const std::pair<uint8_t, uint8_t> exit_keys[] = {
      {scan::kF1, 1},       {scan::kF2, 2},        {scan::kF3, 3},        {scan::kF4, 4},    {scan::kF5, 5},
      {scan::kF6, 6},       {scan::kF7, 7},        {scan::kF8, 8},        {scan::kF9, 9},    {scan::kF10, 10},
      {scan::kUp, 11},      {scan::kDown, 12},     {scan::kPgUp, 13},     {scan::kPgDn, 14}, {scan::kCtrlPgUp, 15},
      {scan::kCtrlPgDn, 16}, {scan::kCtrlHome, 17}, {scan::kCtrlEnd, 18},
  };
  for (auto [code, number] : exit_keys) {
    // Without EditExitOnKey the key is noted and editing goes on with the text as it was.
    editor::EditExitOnKey = false;
    editor::EditLastKey = 0;
    EXPECT_EQ(Edit(std::string("x") + Ext(code) + "y\r", "ab", 10, 3), "abxy") << int(code);
    EXPECT_EQ(editor::EditLastKey, number) << int(code);

    editor::EditExitOnKey = true;
    editor::EditLastKey = 0;
    EXPECT_EQ(Edit(std::string("x") + Ext(code), "ab", 10, 3), "abx") << int(code);
    EXPECT_EQ(editor::EditLastKey, number) << int(code);
  }
  // Esc after an exit key still gives back the text the field started with; the number stays.
  editor::EditExitOnKey = false;
  EXPECT_EQ(Edit(std::string("x") + Ext(scan::kF5) + "\x1b", "ab", 10, 3), "ab");
  EXPECT_EQ(editor::EditLastKey, 5);
  EXPECT_EQ(Edit("\r", "ab", 10, 3), "ab");
  EXPECT_EQ(editor::EditLastKey, 5);
}

TEST_F(FieldEditorTest, WordMovement) {
  struct Case {
    std::string text;
    uint8_t from, left, right;
  };
  const Case cases[] = {
      {"abc def", 7, 5, 7},  // f: left to d; right stays on the last character
      {"abc def", 5, 1, 7},  // d: left to a, right to f
      {"abc def", 2, 1, 5},  // b: left to a, right to d
      {"abc def", 1, 1, 5},
      {"abc def", 4, 1, 5},  // on the space
      {"abc def", 8, 5, 8},  // past the end
      {"one two three", 13, 9, 13},
      {"one two three", 9, 5, 13},
      {"", 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor::WordLeft(c.text, c.from), c.left) << c.text << " from " << int(c.from);
    EXPECT_EQ(editor::WordRight(c.text, c.from), c.right) << c.text << " from " << int(c.from);
  }

  // The Ctrl keys in a field: to the a, then past the first space.
  EXPECT_EQ(Edit(Ext(scan::kCtrlLeft) + Ext(scan::kCtrlLeft) + "X" + Ext(scan::kCtrlRight) + "Y\r", "abc def", 20, 8),
            "Xabc Ydef");
  EXPECT_EQ(CursorPos(), 7);
}

TEST_F(FieldEditorTest, CaseHelpers) {
  struct Case {
    std::string text, upper, lower, proper;
  };
  const Case cases[] = {
      {"hello wORLD", "HELLO WORLD", "hello world", "Hello World"},
      {"  two  Spaces", "  TWO  SPACES", "  two  spaces", "  Two  Spaces"},
      {"o'NEIL-SMITH", "O'NEIL-SMITH", "o'neil-smith", "O'neil-smith"},
      {"1st pLACE \x84\x8e", "1ST PLACE \x84\x8e", "1st place \x84\x8e", "1st Place \x84\x8e"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor::UpperText(c.text), c.upper) << c.text;
    EXPECT_EQ(editor::LowerText(c.text), c.lower) << c.text;
    EXPECT_EQ(editor::ProperText(c.text), c.proper) << c.text;
  }
}

TEST_F(FieldEditorTest, StartValues) {
  editor::EditCaseMode = 4;
  editor::EditInsertMode = false;
  editor::EditFillChar = '.';
  editor::EditExitOnKey = true;
  editor::EditLastKey = 9;
  editor::EditStart();
  EXPECT_EQ(editor::EditCaseMode, 0);
  EXPECT_TRUE(editor::EditInsertMode);
  EXPECT_EQ(editor::EditFillChar, 176);
  EXPECT_FALSE(editor::EditExitOnKey);
  EXPECT_EQ(editor::EditLastKey, 0);
}

// A keyboard on a pipe, as the host's is on a terminal: keys come when written.
class PipeKeyboard final : public platform::Keyboard {
 public:
  PipeKeyboard() { EXPECT_EQ(pipe(fds_), 0); }
  ~PipeKeyboard() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  bool KeyPressed() override {
    ++asked;
    pollfd ready{fds_[0], POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
  }
  uint8_t ReadKey() override {
    uint8_t key = 255;
    EXPECT_EQ(read(fds_[0], &key, 1), 1);
    return key;
  }
  int WaitDescriptor() const override { return fds_[0]; }
  void Press(char key) { EXPECT_EQ(write(fds_[1], &key, 1), 1); }
  int asked = 0;

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(FieldEditorTest, SleepsUntilAKeyComes) {
  PipeKeyboard pipe_keys;
  platform::UseKeyboard(&pipe_keys);
  test_support::FakeFossil fossil;
  std::thread sysop([&pipe_keys] {
    for (char key : std::string("ok\r")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      pipe_keys.Press(key);
    }
  });
  std::string result = editor::EditField("", kX, kY, 5, 1, 11, 3);
  sysop.join();
  EXPECT_EQ(result, "ok");
  // Asked once while empty and once when woken, per key: an editor that spun while
  // waiting would have asked thousands of times.
  EXPECT_LE(pipe_keys.asked, 8);
  // What the door sent the caller before the field does not wait for the field to end.
  EXPECT_GE(fossil.pushes, 1);
}

// The sysop's terminal hangs up while the field waits: its descriptor reports the hang-up at
// every sleep. The field is left as Esc leaves it; an editor that kept waiting would spin,
// and takes the Enter that comes after many empty asks.
class HungUpKeyboard final : public platform::Keyboard {
 public:
  HungUpKeyboard() {
    EXPECT_EQ(pipe(fds_), 0);
    close(fds_[1]);
  }
  ~HungUpKeyboard() override { close(fds_[0]); }
  bool KeyPressed() override {
    if (++asked == 1000) typed.Type("\r");
    return typed.KeyPressed();
  }
  uint8_t ReadKey() override { return typed.ReadKey(); }
  int WaitDescriptor() const override { return gone ? -1 : fds_[0]; }
  void InputGone() override { gone = true; }
  platform::FakeKeyboard typed;
  int asked = 0;
  bool gone = false;

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(FieldEditorTest, AKeyboardThatHungUpLeavesTheFieldAsItWas) {
  HungUpKeyboard hung_up;
  hung_up.typed.Type("xy");
  platform::UseKeyboard(&hung_up);
  EXPECT_EQ(editor::EditField("100", kX, kY, 5, 4, 11, 3), "100");
  EXPECT_TRUE(hung_up.gone);
  EXPECT_LT(hung_up.asked, 10);
}

}  // namespace
