/*
 * Finds out once whether a multitasker is running and hands it idle time; until DesqviewDetect has
 * set DesqviewPresent, DesqviewPause does nothing.
 */
#include "door/desqview.h"

#include "platform/local_console.h"
#include "platform/multitasker.h"

namespace door {

bool DesqviewPresent = false;
uint8_t DesqviewMajor = 0;
uint8_t DesqviewMinor = 0;

namespace {
constexpr uint16_t kGiveUpTimeSlice = 0x1000;
}

void DesqviewDetect() {
  platform::Registers r;
  r.ax = 0x2B01;
  r.cx = 0x4445;
  r.dx = 0x5351;
  platform::TheMultitasker().DosRequest(r);
  // An AL of 0xFF means no answer; otherwise BX carries the version, so 0x0205 gives major 2 and
  // minor 5.
  DesqviewPresent = r.al() != 0xFF;
  if (!DesqviewPresent) return;
  DesqviewMajor = static_cast<uint8_t>(r.bx >> 8);
  DesqviewMinor = static_cast<uint8_t>(r.bx & 0xFF);
  platform::Screen().SetBiosOutput(true);
}

// The function goes between two fixed requests, each with registers of its own.
void DesqviewApiCall(uint16_t function) {
  for (uint16_t ax : {uint16_t{0x101A}, function, uint16_t{0x1025}}) {
    platform::Registers r;
    r.ax = ax;
    platform::TheMultitasker().ApiRequest(r);
  }
}

void DesqviewPause() {
  if (DesqviewPresent) DesqviewApiCall(kGiveUpTimeSlice);
}

}  // namespace door
