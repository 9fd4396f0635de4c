// The decoder of the host terminal's keys fed what a terminal (or line noise) could send,
// with the terminal library's own key codes and the escape delay running out in between.
//
// Input: bytes, each fed as it is, except FFh, which takes the next byte: FFh feeds FFh,
// FEh lets the escape delay pass, FDh feeds the library's "no key" (-1), below 80h is a
// library key from the table below, and from 80h up any code above the byte range.
#define NCURSES_NOMACROS
#include <curses.h>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "fuzz/fuzz_support.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace {

using platform::KeyDecoder;

// Codes the library gives keys it knows only by name, as the host keyboard sets them.
constexpr int kNamedCtrlLeft = 0x300, kNamedCtrlRight = 0x301, kNamedUnset = 0x302;

const int kLibraryKeys[] = {
    KEY_UP,    KEY_DOWN,   KEY_LEFT,  KEY_RIGHT,     KEY_HOME,      KEY_END,      KEY_PPAGE,  KEY_NPAGE,
    KEY_IC,    KEY_DC,     KEY_BTAB,  KEY_A1,        KEY_A3,        KEY_B2,       KEY_C1,     KEY_C3,
    KEY_SLEFT, KEY_SRIGHT, KEY_SHOME, KEY_SEND,      KEY_BACKSPACE, KEY_ENTER,    KEY_RESIZE, KEY_MOUSE,
    KEY_F(1),  KEY_F(2),   KEY_F(3),  KEY_F(4),      KEY_F(5),      KEY_F(6),     KEY_F(7),   KEY_F(8),
    KEY_F(9),  KEY_F(10),  KEY_F(11), KEY_F(12),     KEY_F(13),     KEY_F(0),     KEY_MIN,    KEY_MAX,
    kNamedCtrlLeft, kNamedCtrlRight, kNamedUnset,
};

// Every scan code the PC keyboard gives for a key the decoder can make: Ctrl+@, Shift+Tab,
// the Alt letters, F1-F10, the cursor block and its Ctrl forms.
std::bitset<256> PcScanCodes() {
  std::bitset<256> codes;
  auto range = [&](int first, int last) {
    for (int c = first; c <= last; ++c) codes.set(static_cast<size_t>(c));
  };
  range(0x03, 0x03);
  range(0x0F, 0x0F);
  range(0x10, 0x19);
  range(0x1E, 0x26);
  range(0x2C, 0x32);
  range(0x34, 0x34);
  range(0x3B, 0x44);
  for (int c : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53}) range(c, c);
  range(0x73, 0x77);
  range(0x84, 0x84);
  return codes;
}

const std::bitset<256> kPcScanCodes = PcScanCodes();

// The door's side: keys read as the keyboard delivers them, an extended key whole.
class Reader {
 public:
  explicit Reader(KeyDecoder& decoder) : decoder_(decoder) {}
  // Takes everything ready.
  void Drain() {
    while (decoder_.Ready()) {
      uint8_t byte = decoder_.Next();
      if (expect_scan_) {
        FUZZ_CHECK(kPcScanCodes.test(byte));
        expect_scan_ = false;
      } else if (byte == 0) {
        expect_scan_ = true;
      }
    }
    // A 0 and its scan code are ready together, never one without the other.
    FUZZ_CHECK(!expect_scan_);
  }

 private:
  KeyDecoder& decoder_;
  bool expect_scan_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  KeyDecoder decoder;
  decoder.SetNamedKeyCodes({{kNamedCtrlLeft, platform::scan::kCtrlLeft}, {kNamedCtrlRight, platform::scan::kCtrlRight}});
  Reader reader(decoder);
  while (!in.AtEnd()) {
    uint8_t byte = in.Byte();
    int unit = byte;
    if (byte == 0xFF) {
      uint8_t code = in.Byte();
      if (code == 0xFE) {
        decoder.Flush();
        FUZZ_CHECK(!decoder.Partial());
        reader.Drain();
        continue;
      }
      if (code == 0xFF) unit = 0xFF;
      else if (code == 0xFD) unit = -1;
      else if (code < 0x80) unit = kLibraryKeys[code % std::size(kLibraryKeys)];
      else unit = 0x100 + in.Word() % 0x400;
    }
    // With nothing held, a printable character is that character at once.
    const bool plain = !decoder.Partial() && unit >= 0x20 && unit < 0x7F;
    decoder.Feed(unit);
    FUZZ_CHECK(decoder.TakeResize() == (unit == KEY_RESIZE));
    if (plain) {
      FUZZ_CHECK(decoder.Ready() && decoder.Next() == unit);
      FUZZ_CHECK(!decoder.Ready() && !decoder.Partial());
    }
    reader.Drain();
  }
  decoder.Flush();
  reader.Drain();
  FUZZ_CHECK(!decoder.Partial() && !decoder.Ready());
  return 0;
}
