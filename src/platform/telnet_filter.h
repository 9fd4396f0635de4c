// The telnet protocol on the caller's link as a byte-in, byte-out state machine: what the
// client sends is split into the caller's data and the answers its negotiation needs, and
// what the door sends is put in the form the wire needs. It does no I/O itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

namespace telnet {
constexpr uint8_t kSe = 240, kNop = 241, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254,
                  kIac = 255;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetFilter {
 public:
  TelnetFilter();

  // The offers that open the connection: the door echoes, no go-ahead either way, binary
  // both ways. Appended to `to_peer`.
  void Start(std::string& to_peer);

  // Bytes as received, in any pieces: the caller's data is appended to `data`, answers to
  // the client's negotiation to `to_peer`.
  void Receive(std::string_view received, std::string& data, std::string& to_peer);

  // One byte of the door's output as it goes on the wire.
  static void Encode(uint8_t byte, std::string& wire) {
    wire.push_back(static_cast<char>(byte));
    if (byte == telnet::kIac) wire.push_back(static_cast<char>(byte));
  }

  // Whether an option is in effect on our side (WILL) or the client's (DO).
  bool OursEnabled(uint8_t option) const { return ours_[option] == Side::kYes; }
  bool TheirsEnabled(uint8_t option) const { return theirs_[option] == Side::kYes; }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  // One side of one option; kAsked is an offer of ours not yet answered, so that the
  // answer is taken as an acknowledgement and not answered again.
  enum class Side : uint8_t { kNo, kAsked, kYes };

  void Command(uint8_t byte);
  void Negotiate(uint8_t verb, uint8_t option, std::string& to_peer);
  void DataByte(uint8_t byte, std::string& data);

  State state_ = State::kData;
  uint8_t verb_ = 0;
  bool after_cr_ = false;
  std::array<Side, 256> ours_{};
  std::array<Side, 256> theirs_{};
};

}  // namespace platform
