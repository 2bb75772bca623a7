// How many points a finished point cloud output holds, read back from the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// LAS and LAZ: the header's point count; E57: the record count of its points; PTX: lines after its ten header lines; text lists: lines;
// grids: their cells. Nothing for a file that cannot be read.
std::optional<uint64_t> pointsInOutput(const std::string& path);
