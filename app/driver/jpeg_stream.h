// Camera pictures that the scanner stored as finished JPEG files rather than raw mosaics.
#pragma once

#include "core/qls_stream.h"

#include <string>

// True when the next 10 bytes start a JPEG file with a JFIF (APP0) or Exif (APP1) header; the
// stream's position is restored in every case.
bool isJpegStream(QLSStream* stream);

// Results of writeJpegStreamAs besides 0 and the picture results of platform/picture_files.h.
constexpr int kJpegStreamTooLarge = -20;
constexpr int kJpegStreamShortRead = -21;

// Decodes the JPEG file read from the stream's position to its end and writes it in the format
// of outputPath's extension. 0 on success.
int writeJpegStreamAs(QLSStream* stream, const std::string& outputPath);
