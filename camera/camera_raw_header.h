// Reading and writing the header of a camera raw image in either of its two forms.
#pragma once

#include "camera/camera_raw_layout.h"
#include "core/qls_stream.h"

#include <cstdint>
#include <vector>

// Reads the header at the stream's position and leaves the stream at the first mosaic byte.
// 0, or a code of camera_codes.h; the stream is not rewound on failure. Besides the header's
// own checks, the stream must hold at least dataSize more bytes.
int cameraRawReadHeader(QLSStream& stream, __QLSRawImageHeader& header);

// The header's bytes in the form its magic names: 16 bytes (magic, width, height, dataSize) for
// form 1, all 64 for form 2; empty for any other magic. Nothing is checked or adjusted.
std::vector<uint8_t> cameraRawEncodeHeader(const __QLSRawImageHeader& header);
