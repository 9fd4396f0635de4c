#include "platform/key_decoder.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/pc_codes.h"

namespace platform {
namespace {

// Alt with a letter gives the scan code of the key's place on the PC keyboard: each row's
// keys are numbered from the code of its first key.
struct KeyRow {
  std::string_view keys;
  uint8_t first_scan_code;
};
constexpr std::array<KeyRow, 4> kAltRows = {{
    {"QWERTYUIOP", 0x10},
    {"ASDFGHJKL", 0x1E},
    {"ZXCVBNM", 0x2C},
    {".", 0x34},
}};

constexpr uint8_t kNone = 0;
constexpr uint8_t kBackTab = 0x0F;
constexpr uint8_t kCtrlAt = 0x03;

uint8_t AltScanCode(uint8_t key) {
  key = UpperAZ(key);
  for (const KeyRow& row : kAltRows) {
    size_t at = row.keys.find(static_cast<char>(key));
    if (at != std::string_view::npos) return static_cast<uint8_t>(row.first_scan_code + at);
  }
  return kNone;
}

uint8_t WithCtrl(uint8_t scan_code) {
  switch (scan_code) {
    case scan::kLeft: return scan::kCtrlLeft;
    case scan::kRight: return scan::kCtrlRight;
    case scan::kHome: return scan::kCtrlHome;
    case scan::kEnd: return scan::kCtrlEnd;
    case scan::kPgUp: return scan::kCtrlPgUp;
    case scan::kPgDn: return scan::kCtrlPgDn;
    default: return scan_code;
  }
}

// ESC [ n ~ : the number of the key in the VT220 layout.
uint8_t TildeKey(int number) {
  switch (number) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(scan::kF1 + number - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(scan::kF6 + number - 17);
    default: return kNone;
  }
}

// ESC O x: the cursor and function keys in application mode, and rxvt's Ctrl+arrows.
uint8_t Ss3Key(uint8_t byte) {
  switch (byte) {
    case 'A': case 'a': return scan::kUp;
    case 'B': case 'b': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'c': return scan::kCtrlRight;
    case 'd': return scan::kCtrlLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P': case 'Q': case 'R': case 'S': return static_cast<uint8_t>(scan::kF1 + (byte - 'P'));
    default: return kNone;
  }
}

// ESC O x from the numeric keypad in application mode: the character on the key.
char KeypadCharacter(uint8_t byte) {
  if (byte == 'M') return '\r';
  if (byte == 'X') return '=';
  if (byte >= 'j' && byte <= 'y') return "*+,-./0123456789"[byte - 'j'];
  return 0;
}

// Keys the terminal library decodes itself.
struct LibraryKeyScan {
  int code;
  uint8_t scan_code;
};
constexpr std::array<LibraryKeyScan, 19> kLibraryKeys = {{
    {KEY_UP, scan::kUp},     {KEY_DOWN, scan::kDown},   {KEY_LEFT, scan::kLeft},
    {KEY_RIGHT, scan::kRight}, {KEY_HOME, scan::kHome}, {KEY_END, scan::kEnd},
    {KEY_PPAGE, scan::kPgUp}, {KEY_NPAGE, scan::kPgDn}, {KEY_IC, scan::kIns},
    {KEY_DC, scan::kDel},     {KEY_BTAB, kBackTab},
    // The keypad's corners, where a terminal reports them so.
    {KEY_A1, scan::kHome},   {KEY_A3, scan::kPgUp},     {KEY_C1, scan::kEnd},
    {KEY_C3, scan::kPgDn},   {KEY_SLEFT, scan::kLeft},  {KEY_SRIGHT, scan::kRight},
    {KEY_SHOME, scan::kHome}, {KEY_SEND, scan::kEnd},
}};

}  // namespace

void KeyDecoder::SetNamedKeyCodes(std::vector<std::pair<int, uint8_t>> codes) {
  named_codes_ = std::move(codes);
}

void KeyDecoder::Feed(int unit) {
  if (unit < 0) return;
  if (unit > 0xFF) {
    if (Partial()) Release();
    LibraryKey(unit);
    return;
  }
  uint8_t byte = static_cast<uint8_t>(unit);
  switch (state_) {
    case State::kGround: Ground(byte); break;
    case State::kEsc: Esc(byte); break;
    case State::kCsi: Csi(byte); break;
    case State::kSs3: Ss3(byte); break;
    case State::kLinuxF: LinuxF(byte); break;
    case State::kUtf8: Utf8(byte); break;
  }
}

void KeyDecoder::Flush() {
  if (Partial()) Release();
}

uint8_t KeyDecoder::Next() {
  uint8_t byte = out_.front();
  out_.pop_front();
  return byte;
}

bool KeyDecoder::TakeResize() {
  bool resized = resized_;
  resized_ = false;
  return resized;
}

void KeyDecoder::Ground(uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::kEsc;
    held_.assign(1, '\x1b');
  } else if (byte == 0x7F || byte == 0x08) {
    Emit(0x08);  // the terminal's Backspace, whichever code it sends
  } else if (byte == 0x00) {
    Extended(kCtrlAt);  // a bare 0 would be read as the start of an extended key
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::kUtf8;
    held_.assign(1, static_cast<char>(byte));
    utf8_missing_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8_value_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
  } else if (byte >= 0x80) {
    Meta(byte);
  } else {
    Emit(byte);
  }
}

void KeyDecoder::Esc(uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
    held_ += '[';
  } else if (byte == 'O') {
    state_ = State::kSs3;
    held_ += 'O';
  } else if (byte == 0x1B) {
    Emit(0x1B);  // the first of two Escs was a lone one; the second may begin a key
  } else if (uint8_t alt = AltScanCode(byte); alt != kNone) {
    state_ = State::kGround;
    Extended(alt);
  } else {
    Release();
    Ground(byte);
  }
}

void KeyDecoder::Csi(uint8_t byte) {
  if (byte == '[' && held_.size() == 2) {
    held_ += '[';  // given back whole if no function key follows
    state_ = State::kLinuxF;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    held_ += static_cast<char>(byte);
    if (held_.size() > 16) {  // no key is this long: line noise, dropped
      state_ = State::kGround;
      held_.clear();
    }
  } else if (byte >= 0x40 && byte <= 0x7E) {
    DispatchCsi(byte);
    state_ = State::kGround;
    held_.clear();
  } else {
    Release();
    Feed(byte);
  }
}

void KeyDecoder::DispatchCsi(uint8_t final_byte) {
  // Parameters "p1;p2"; p2 is xterm's modifier, 1 + (shift 1, alt 2, ctrl 4).
  int params[2] = {0, 0};
  int count = 0;
  for (size_t i = 2; i < held_.size(); ++i) {
    char c = held_[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (params[count - 1] < 1000) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';' && count < 2) {
      count = count == 0 ? 2 : count + 1;
    } else {
      return;  // a report or a private sequence, not a key
    }
  }
  int key_number = params[0] == 0 ? 1 : params[0];
  bool ctrl = params[1] > 0 && ((params[1] - 1) & 4) != 0;
  uint8_t scan_code = kNone;
  switch (final_byte) {
    case 'A': case 'a': scan_code = scan::kUp; break;
    case 'B': case 'b': scan_code = scan::kDown; break;
    case 'C': case 'c': scan_code = scan::kRight; break;
    case 'D': case 'd': scan_code = scan::kLeft; break;
    case 'H': scan_code = scan::kHome; break;
    case 'F': scan_code = scan::kEnd; break;
    case 'Z': scan_code = kBackTab; break;
    case 'P': case 'Q': case 'R': case 'S':
      scan_code = static_cast<uint8_t>(scan::kF1 + (final_byte - 'P'));
      break;
    case '~': scan_code = TildeKey(key_number); break;
    case '^': scan_code = TildeKey(key_number); ctrl = true; break;  // rxvt's Ctrl
    default: break;
  }
  if (scan_code == kNone) return;
  Extended(ctrl ? WithCtrl(scan_code) : scan_code);
}

void KeyDecoder::Ss3(uint8_t byte) {
  uint8_t scan_code = Ss3Key(byte);
  char keypad = KeypadCharacter(byte);
  if (scan_code == kNone && keypad == 0) {
    Release();
    Feed(byte);
    return;
  }
  state_ = State::kGround;
  held_.clear();
  if (scan_code != kNone) {
    Extended(scan_code);
  } else {
    Emit(static_cast<uint8_t>(keypad));
  }
}

void KeyDecoder::LinuxF(uint8_t byte) {
  if (byte >= 'A' && byte <= 'E') {
    state_ = State::kGround;
    held_.clear();
    Extended(static_cast<uint8_t>(scan::kF1 + (byte - 'A')));
    return;
  }
  Release();
  Feed(byte);
}

void KeyDecoder::Utf8(uint8_t byte) {
  if (byte < 0x80 || byte > 0xBF) {
    Release();
    Feed(byte);
    return;
  }
  utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
  if (--utf8_missing_ > 0) {
    held_ += static_cast<char>(byte);
    return;
  }
  state_ = State::kGround;
  held_.clear();
  // A character the code page lacks cannot be typed on the PC; it is dropped.
  if (std::optional<uint8_t> cp437 = Cp437FromUnicode(utf8_value_)) Emit(*cp437);
}

void KeyDecoder::LibraryKey(int code) {
  if (code == KEY_RESIZE) {
    resized_ = true;
    return;
  }
  if (code == KEY_BACKSPACE) return Emit(0x08);
  if (code == KEY_ENTER) return Emit(0x0D);
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return Extended(static_cast<uint8_t>(scan::kF1 + (code - KEY_F(1))));
  }
  for (const LibraryKeyScan& key : kLibraryKeys) {
    if (key.code == code) return Extended(key.scan_code);
  }
  for (const auto& [named_code, scan_code] : named_codes_) {
    if (named_code == code) return Extended(scan_code);
  }
}

void KeyDecoder::Extended(uint8_t scan_code) {
  Emit(0);
  Emit(scan_code);
}

void KeyDecoder::Meta(uint8_t byte) {
  // The meta bit is Alt; a high byte that is neither that nor part of a UTF-8 character
  // means nothing on the PC keyboard.
  if (uint8_t alt = AltScanCode(byte & 0x7F); alt != kNone) Extended(alt);
}

void KeyDecoder::Release() {
  State state = state_;
  std::string held = std::move(held_);
  state_ = State::kGround;
  held_.clear();
  switch (state) {
    case State::kGround: return;
    case State::kSs3: return Extended(AltScanCode('O'));  // Esc then O, typed as Alt+O
    case State::kUtf8:  // not UTF-8 after all: the first byte had the meta bit
      Meta(static_cast<uint8_t>(held[0]));
      return;
    case State::kEsc: case State::kCsi: case State::kLinuxF:
      for (char c : held) Emit(static_cast<uint8_t>(c));
      return;
  }
}

}  // namespace platform
