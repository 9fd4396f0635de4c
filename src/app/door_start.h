// The start of a visit, before the application looks at its command line. It sits at the
// top because it starts every layer below it.
#pragma once

namespace app {

// Every module's start routine, lowest layer first: the state of a visit before its drop
// files are read. Tests and fuzz targets start each case from here too.
void StartModules();

// Prepares the local screen, sets the start values of the door's state and reads the drop
// files; returns only if the visit can go on.
void DoorStart();

}  // namespace app
