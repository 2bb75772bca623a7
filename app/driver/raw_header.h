// The descriptor of a raw scan, read from its header alone.
#pragma once

#include "raw/raw_layout.h"

#include <optional>

class QLSStream;
namespace platform {
class Workers;
}

// The descriptor of the raw scan at the source's start; nothing when its header cannot be read.
// The source is left at its start, and the pulse-width function in force stays in force.
std::optional<__QLSRawFileDescriptor> readRawDescriptor(platform::Workers& workers, QLSStream* source);

// The scanner recorded where it stood: a scan without a position has all three values zero.
bool recordsGpsPosition(const __QLSRawFileDescriptor& descriptor);
