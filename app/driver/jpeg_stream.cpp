// Telling stored JPEG pictures apart and writing them in another picture format.
#include "app/driver/jpeg_stream.h"

#include "platform/picture_files.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A JPEG file starts with the start-of-image marker and then a JFIF (APP0) or Exif (APP1) segment.
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kJfifSegment = 0xE0;
constexpr uint8_t kExifSegment = 0xE1;

} // namespace

bool isJpegStream(QLSStream* stream)
{
    if (stream == nullptr)
        return false;
    const int64_t position = stream->GetPosition();
    uint8_t head[10];
    const bool complete = stream->Read(head, sizeof head) == static_cast<int64_t>(sizeof head);
    stream->SetPosition(position);
    if (!complete || head[0] != kMarker || head[1] != kStartOfImage || head[2] != kMarker)
        return false;
    if (head[3] == kJfifSegment)
        return std::memcmp(head + 6, "JFIF", 4) == 0;
    if (head[3] == kExifSegment)
        return std::memcmp(head + 6, "Exif", 4) == 0;
    return false;
}

int writeJpegStreamAs(QLSStream* stream, const std::string& outputPath)
{
    const int64_t position = stream->GetPosition();
    const int64_t size = stream->GetSize();
    if (position < 0 || size < position)
        return kJpegStreamShortRead;
    const int64_t remaining = size - position;
    if (remaining > platform::maxPictureFileSize)
        return kJpegStreamTooLarge;
    std::vector<uint8_t> bytes(static_cast<size_t>(remaining));
    if (stream->Read(bytes.data(), remaining) != remaining)
        return kJpegStreamShortRead;
    platform::RgbImage image;
    const int decoded = platform::decodePicture(bytes.data(), bytes.size(), image);
    if (decoded != 0)
        return decoded;
    return platform::writePicture(outputPath, image);
}
