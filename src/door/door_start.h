// The start of a visit, before the application looks at its command line.
#pragma once

namespace door {

// Prepares the local screen, sets the start values of the door's state and reads the drop
// files; returns only if the visit can go on.
void DoorStart();

}  // namespace door
