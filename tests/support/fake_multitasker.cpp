/*
 * Counts the door's requests and answers the version query from the test's fields.
 */
#include "support/fake_multitasker.h"

namespace platform {

void FakeMultitasker::DosRequest(Registers& registers) {
  ++dos_requests;
  if (!present) {
    registers.set_al(0xFF);
    return;
  }
  registers.set_al(0);
  // Version 4.20 gives BX 0414h.
  registers.bx = static_cast<uint16_t>((major << 8) | minor);
}

void FakeMultitasker::ApiRequest(Registers& registers) {
  ++api_calls;
  last_api_function = registers.ax;
}

}  // namespace platform
