// The door's requests to the serial driver behind the caller's link, made only while a
// caller is connected, and the timer wait used when the line is dropped.
#pragma once

#include <cstdint>

#include "door/ways_out.h"
#include "platform/fossil_driver.h"

namespace door {

bool FossilInit();
void FossilDeinit();
uint8_t FossilReceive();

void SendByRequest(uint8_t ch);
void CheckCarrierByRequest();

// Inline for the window of the driver's transmit buffer: both are made for every
// character sent.
inline void FossilSend(uint8_t ch) {
  if (!platform::FossilWindow().TakeIntoWindow(ch)) SendByRequest(ch);
}
// Ends the visit through CarrierLost when the carrier is gone; returns otherwise.
inline void CheckCarrier() {
  ActOnSignals();
  if (!platform::FossilWindow().CarrierKnownPresent()) CheckCarrierByRequest();
}
bool RemoteCharReady();
void FossilSetDtr(bool on);
void FossilFlush();
// Waits n div 70 clock ticks (so 3 is no wait at all, 200 two ticks), also across midnight.
void TickDelay(int32_t n);

}  // namespace door
