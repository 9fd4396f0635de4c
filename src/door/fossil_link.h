// The door's requests to the serial driver behind the caller's link, made only while a
// caller is connected, and the timer wait used when the line is dropped.
#pragma once

#include <cstdint>

namespace door {

bool FossilInit();
void FossilDeinit();
void FossilSend(uint8_t ch);
uint8_t FossilReceive();
// Ends the visit through CarrierLost when the carrier is gone; returns otherwise.
void CheckCarrier();
bool RemoteCharReady();
void FossilSetDtr(bool on);
void FossilFlush();
// Waits n div 70 clock ticks (so 3 is no wait at all, 200 two ticks), also across midnight.
void TickDelay(int32_t n);

}  // namespace door
