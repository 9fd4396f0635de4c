#include "term/time_watch.h"

namespace term {

uint8_t LastMinute = 0;
uint8_t LastActivityMinute = 0;
bool TimeWarned = false;
bool IdleWarnDue = false;
bool IdleWarned = false;

}  // namespace term
