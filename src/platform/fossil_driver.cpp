#include "platform/fossil_driver.h"

#include "platform/host_fossil.h"

namespace platform {
namespace {

HostFossil host;
TransmitWindow never_open;

}  // namespace

namespace fossil_detail {
FossilDriver* current = &host;
TransmitWindow* window = &host.Window();
}

TransmitWindow& FossilDriver::Window() { return never_open; }

void UseFossil(FossilDriver* driver) {
  fossil_detail::current = driver != nullptr ? driver : &host;
  fossil_detail::window = &fossil_detail::current->Window();
}

}  // namespace platform
