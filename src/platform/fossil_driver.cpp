/*
 * UseFossil switches the driver, its transmit window and the caller's link together, so the
 * accessors agree on one driver.
 */
#include "platform/fossil_driver.h"

#include "platform/host_fossil.h"

namespace platform {
namespace {

HostFossil host;
TransmitWindow never_open;
CallerLink pc_style_line;
CallerLink* caller_link = &host;

}  // namespace

namespace fossil_detail {
FossilDriver* current = &host;
TransmitWindow* window = &host.Window();
}

TransmitWindow& FossilDriver::Window() { return never_open; }

CallerLink& TheCallerLink() { return *caller_link; }

void UseFossil(FossilDriver* driver) {
  fossil_detail::current = driver != nullptr ? driver : &host;
  fossil_detail::window = &fossil_detail::current->Window();
  // A driver that is not also a CallerLink gets the default link, so TheCallerLink always has an
  // object.
  auto* link = dynamic_cast<CallerLink*>(fossil_detail::current);
  caller_link = link != nullptr ? link : &pc_style_line;
}

}  // namespace platform
