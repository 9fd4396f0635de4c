#include "term/paging.h"

namespace term {

bool PagingOn = false;
uint8_t LineCount = 0;
uint8_t PageLength = 0;
uint8_t MoreColour = 0;

}  // namespace term
