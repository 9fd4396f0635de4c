/*
 * Answers serial requests from fields that a test sets and may change between calls. Receive
 * empties the same queue that status reports on, and transmit can drop the carrier that status
 * shows. Count and Trace read back the log of calls.
 */
#include "support/fake_fossil.h"

#include <algorithm>

namespace test_support {

void FakeFossil::Request(platform::Registers& r) {
  // Logged first, because the answers below overwrite AH and AL.
  calls.push_back({r.ah(), r.al(), r.dx});
  namespace f = platform::fossil;
  switch (r.ah()) {
    case f::kInit:
      r.ax = present ? f::kSignature : 0;
      break;
    case f::kTransmit:
      if (carrier) sent += static_cast<char>(r.al());
      // With 2, the second transmit is still kept in sent, and carrier is gone from then on.
      if (carrier_after_transmits > 0 && --carrier_after_transmits == 0) carrier = false;
      break;
    case f::kReceive:
      r.set_al(incoming.empty() ? 0 : incoming.front());
      if (!incoming.empty()) incoming.pop_front();
      break;
    case f::kStatus:
      r.set_ah(incoming.empty() ? 0 : f::kDataWaiting);
      r.set_al(carrier ? f::kCarrier : 0);
      break;
    default:
      break;
  }
}

size_t FakeFossil::Count(uint8_t function) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const FossilCall& c) { return c.ah == function; }));
}

std::string FakeFossil::Trace() const {
  std::string trace;
  for (const FossilCall& c : calls) {
    switch (c.ah) {
      case 1: trace += 'T'; break;
      case 2: trace += 'R'; break;
      case 3: trace += 'S'; break;
      case 4: trace += 'I'; break;
      case 5: trace += 'D'; break;
      // AL tells raising DTR from lowering it.
      case 6: trace += c.al ? 'H' : 'L'; break;
      case 8: trace += 'F'; break;
      default: trace += '?'; break;
    }
  }
  return trace;
}

}  // namespace test_support
