#include "platform/fossil_driver.h"

#include "platform/host_fossil.h"

namespace platform {
namespace {

HostFossil host;

}  // namespace

namespace fossil_detail {
FossilDriver* current = &host;
}

void UseFossil(FossilDriver* driver) { fossil_detail::current = driver != nullptr ? driver : &host; }

}  // namespace platform
