// A serial driver for unit tests: it answers requests as a present driver with a caller
// connected, keeps what was transmitted, and records every request in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/fossil_driver.h"

namespace test_support {

struct FossilCall {
  uint8_t ah, al;
  uint16_t dx;
  bool operator==(const FossilCall&) const = default;
};

class FakeFossil final : public platform::FossilDriver {
 public:
  FakeFossil() { platform::UseFossil(this); }
  ~FakeFossil() override { platform::UseFossil(nullptr); }

  void Request(platform::Registers& r) override;
  // The door is about to sleep or hand the terminal over; `on_push` looks at that moment.
  void PushOutput() override {
    ++pushes;
    if (on_push) on_push();
  }

  // Requests with AH equal to `function`.
  size_t Count(uint8_t function) const;
  // The requests as letters, for order checks: S status, T transmit, R receive, I init,
  // D deinit, L/H DTR low/high, F flush.
  std::string Trace() const;

  bool present = true;
  bool carrier = true;
  // Carrier goes after this many more transmits (negative: never).
  int carrier_after_transmits = -1;
  std::deque<uint8_t> incoming;
  std::string sent;
  std::vector<FossilCall> calls;
  int pushes = 0;
  std::function<void()> on_push;
};

}  // namespace test_support
