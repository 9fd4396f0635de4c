#include "platform/fossil_driver.h"

#include "platform/host_fossil.h"

namespace platform {
namespace {

FossilDriver* replacement = nullptr;

HostFossil& Host() {
  static HostFossil host;
  return host;
}

}  // namespace

FossilDriver& Fossil() { return replacement != nullptr ? *replacement : Host(); }

void UseFossil(FossilDriver* driver) { replacement = driver; }

}  // namespace platform
