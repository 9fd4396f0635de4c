#include "door/desqview.h"

namespace door {

bool DesqviewPresent = false;
uint8_t DesqviewMajor = 0;
uint8_t DesqviewMinor = 0;

}  // namespace door
