#include "door/fossil_link.h"

#include "door/drop_files.h"
#include "door/ways_out.h"
#include "platform/clock.h"
#include "platform/fossil_driver.h"

namespace door {
namespace {

// Every register but AH, AL and the port in DX is zero.
platform::Registers Call(uint8_t function, uint8_t al = 0) {
  platform::Registers registers;
  registers.set_ah(function);
  registers.set_al(al);
  registers.dx = Session.ComPort;
  platform::Fossil().Request(registers);
  return registers;
}

platform::Registers Status() { return Call(platform::fossil::kStatus); }

bool CarrierIn(const platform::Registers& status) { return (status.al() & platform::fossil::kCarrier) != 0; }

}  // namespace

bool FossilInit() { return Call(platform::fossil::kInit).ax == platform::fossil::kSignature; }

void FossilDeinit() { Call(platform::fossil::kDeinit); }

void SendByRequest(uint8_t ch) { Call(platform::fossil::kTransmit, ch); }

uint8_t FossilReceive() { return Call(platform::fossil::kReceive).al(); }

void CheckCarrierByRequest() {
  if (!CarrierIn(Status())) CarrierLost();
}

bool RemoteCharReady() {
  if (!Session.RemoteActive) return false;
  ActOnSignals();
  // Between blocks of output the driver may know the answer without the long way.
  if (platform::FossilWindow().QuietLineKnown()) return false;
  platform::Registers status = Status();
  if (!CarrierIn(status)) CarrierLost();
  return (status.ah() & platform::fossil::kDataWaiting) != 0;
}

void FossilSetDtr(bool on) { Call(platform::fossil::kSetDtr, on ? 1 : 0); }

void FossilFlush() {
  if (!Session.RemoteActive) return;
  CheckCarrier();
  Call(platform::fossil::kFlushOutput);
}

void TickDelay(int32_t n) {
  const int64_t ticks = n / 70;
  platform::Clock& clock = platform::TheClock();
  uint32_t previous = clock.BiosTicks();
  int64_t elapsed = 0;
  // The count starts again from 0 at midnight; elapsed ticks are summed across it.
  while (elapsed < ticks) {
    clock.Sleep(static_cast<uint32_t>((ticks - elapsed) * 55 / 2 + 1));
    uint32_t now = clock.BiosTicks();
    elapsed += now >= previous ? now - previous : now + platform::kTicksPerDay - previous;
    previous = now;
  }
}

}  // namespace door
