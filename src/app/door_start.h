// The start of a visit, before the application looks at its command line. It sits at the
// top because it starts every layer below it.
#pragma once

namespace app {

// Prepares the local screen, sets the start values of the door's state and reads the drop
// files; returns only if the visit can go on.
void DoorStart();

}  // namespace app
