// A door header that reaches up into the terminal: the layer check must refuse it.
#pragma once

#include "platform/clock.h"
#include "term/dual_output.h"
