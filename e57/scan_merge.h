// E57 files our writer made joined into one: every scan (data3D) and picture (images2D) of each,
// their binary sections copied and the XML's offsets moved to where the copies lie, so a
// registered campaign's stations open as one file with their poses.
#pragma once

#include "platform/buffered_writer.h"

#include <string>
#include <vector>

namespace e57 {

// Writes the joined file into out. Empty on success, else what failed, naming the input; the
// output is then incomplete and out may hold the failure.
std::string mergeFiles(const std::vector<std::string>& inputs, platform::BufferedWriter& out);

} // namespace e57
