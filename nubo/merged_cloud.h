// Point outputs of several stations in one frame joined into one cloud, thinned where their
// overlaps double the points: LAS and LAZ from the stations' LAS files, text lists from theirs.
#pragma once

#include "nubo/include/QrlNubo.h"

#include <string>
#include <vector>

enum class TMergedFormat { Las, Laz, Text };

// Writes outputPath (UTF-8) under a temporary name moved into place once complete. With spacing
// above 0 only the first point met in each cube of that edge (metres) is kept, the inputs read
// in order. LAS and LAZ read LAS files of this library (point format 0 or 2, the same in all)
// and mark each point with its input's number from 1 as point source; text lists copy the kept
// lines as they are. S_OK; E_FAIL when an input cannot be read or does not match the first;
// qrlNuboWriteFailure(errno) when the output could not be written.
HRESULT nuboMergeClouds(const std::vector<std::string>& inputs, double spacing, TMergedFormat format,
                        const std::string& outputPath);
