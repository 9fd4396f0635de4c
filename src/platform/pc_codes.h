// The PC's words that every layer shares: the case change of code page 437 text, the
// colour numbers of the text screen, and the codes of the keys the door acts on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Only a-z and A-Z change: the other bytes of code page 437 have no case here.
constexpr uint8_t UpperAZ(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
constexpr char UpperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr uint8_t LowerAZ(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c; }
constexpr char LowerAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string UpperAZ(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperAZ(c);
  return result;
}
inline std::string LowerAZ(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerAZ(c);
  return result;
}

// The text screen's colours in the PC's order; 0-7 are also the backgrounds.
namespace colour {
constexpr uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
                  kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
                  kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;
}  // namespace colour

// Key codes as the keyboard and the caller's terminal give them.
namespace key {
constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kCtrlR = 18, kCtrlW = 23, kCtrlY = 25, kEsc = 27,
                  kDel = 0x7F;  // the Backspace key of most terminals today
}  // namespace key

}  // namespace platform
