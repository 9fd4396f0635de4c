#include "platform/fossil_driver.h"

namespace platform {
namespace {

// Until the host driver is in place every request finds no driver present.
class AbsentDriver final : public FossilDriver {
 public:
  void Request(Registers& registers) override { registers.ax = 0; }
};

AbsentDriver absent;
FossilDriver* current = &absent;

}  // namespace

FossilDriver& Fossil() { return *current; }
void UseFossil(FossilDriver* driver) { current = driver ? driver : &absent; }

}  // namespace platform
