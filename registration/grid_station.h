// A station's grid file read as registration wants it: the library's grid loading, each valid
// point levelled by the station's tilt as the exports level it, in metres.
#pragma once

#include "registration/registration.h"

#include <string>

namespace registration {

// Loads the grid file at path into grid (name left as it is), decoding on the threads of workers. Empty on success, else why not.
std::string loadLevelledGrid(platform::Workers& workers, const std::string& path, LevelledGrid& grid);

} // namespace registration
