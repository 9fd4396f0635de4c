// A multitasker for unit tests.
#pragma once

#include <cstdint>

#include "platform/multitasker.h"

namespace platform {

// A multitasker that answers a version and records what the door asked of it.
class FakeMultitasker final : public Multitasker {
 public:
  void DosRequest(Registers& registers) override;
  void ApiRequest(Registers& registers) override;
  void Idle() override { ++idles; }

  bool present = false;
  uint8_t major = 0, minor = 0;
  int api_calls = 0;
  uint16_t last_api_function = 0;
  int idles = 0;
  int dos_requests = 0;
};

}  // namespace platform
