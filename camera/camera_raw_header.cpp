// Header of camera raw images: decoding and checking both forms, and encoding them back.
#include "camera/camera_raw_header.h"

#include "camera/camera_codes.h"
#include "core/stream_range.h"
#include "platform/byte_range.h"
#include "platform/little_endian.h"

#include <climits>
#include <cstring>

using qlsCore::loadLE;
using qlsCore::storeLE;

namespace {

// The version rules: what a form 2 file may claim, and the flags a 1.x file is developed with.
int applyVersionRules(__QLSRawImageHeader& header)
{
    if (header.version < kCameraRawVersion1)
        return kCameraRawVersionTooOld;
    if (header.version > kCameraRawVersion2)
        return kCameraRawVersionTooNew;
    if (header.version < kCameraRawVersion2)
        header.processFlags = kCameraRawVersion1Flags;
    return 0;
}

int checkSize(const __QLSRawImageHeader& header)
{
    if (header.width == 0)
        return kCameraRawNoWidth;
    if (header.height == 0)
        return kCameraRawNoHeight;
    if (!platform::checkedArrayBytes(header.width, header.height, INT_MAX))
        return kCameraRawSizeInvalid;
    if (header.dataSize < static_cast<uint32_t>(header.width * header.height))
        return kCameraRawDataTooSmall;
    return 0;
}

void decodeV1(const uint8_t* bytes, __QLSRawImageHeader& header)
{
    header.width = loadLE<int32_t>(bytes + offsetof(__QLSRawImageHeaderV1, width));
    header.height = loadLE<int32_t>(bytes + offsetof(__QLSRawImageHeaderV1, height));
    header.dataSize = loadLE<uint32_t>(bytes + offsetof(__QLSRawImageHeaderV1, dataSize));
    header.version = kCameraRawVersion1;
}

void decodeV2(const uint8_t* bytes, __QLSRawImageHeader& header)
{
    header.version = loadLE<uint32_t>(bytes + offsetof(__QLSRawImageHeader, version));
    header.width = loadLE<int32_t>(bytes + offsetof(__QLSRawImageHeader, width));
    header.height = loadLE<int32_t>(bytes + offsetof(__QLSRawImageHeader, height));
    header.dataSize = loadLE<uint32_t>(bytes + offsetof(__QLSRawImageHeader, dataSize));
    header.processFlags = loadLE<uint32_t>(bytes + offsetof(__QLSRawImageHeader, processFlags));
    header.param1 = loadLE<int32_t>(bytes + offsetof(__QLSRawImageHeader, param1));
    header.param2 = loadLE<int32_t>(bytes + offsetof(__QLSRawImageHeader, param2));
    std::memcpy(header.reserved, bytes + offsetof(__QLSRawImageHeader, reserved), kCameraRawReservedSize);
}

} // namespace

int cameraRawReadHeader(QLSStream& stream, __QLSRawImageHeader& header)
{
    std::memset(&header, 0, sizeof header);
    uint8_t bytes[kCameraRawHeaderV2Size] = {};
    if (qlsCore::readRange(stream, bytes, 4, {"the magic"}))
        return kCameraRawBadMagic;
    header.magic = loadLE<uint32_t>(bytes);

    size_t headerSize = 0;
    if (header.magic == kCameraRawMagicV1)
        headerSize = kCameraRawHeaderV1Size;
    else if (header.magic == kCameraRawMagicV2)
        headerSize = kCameraRawHeaderV2Size;
    else
        return kCameraRawBadMagic;
    if (qlsCore::readRange(stream, bytes + 4, static_cast<int64_t>(headerSize - 4), {"the header"}))
        return kCameraRawTruncated;

    if (header.magic == kCameraRawMagicV1) {
        decodeV1(bytes, header);
    } else {
        decodeV2(bytes, header);
        if (const int result = applyVersionRules(header); result < 0)
            return result;
    }
    if (const int result = checkSize(header); result < 0)
        return result;
    // Checked before anyone allocates dataSize bytes on the header's word.
    if (qlsCore::checkRange(stream, header.dataSize, 1, {"the mosaic"}))
        return kCameraRawTruncated;
    return 0;
}

std::vector<uint8_t> cameraRawEncodeHeader(const __QLSRawImageHeader& header)
{
    if (header.magic == kCameraRawMagicV1) {
        std::vector<uint8_t> bytes(kCameraRawHeaderV1Size);
        storeLE(bytes.data() + offsetof(__QLSRawImageHeaderV1, magic), header.magic);
        storeLE(bytes.data() + offsetof(__QLSRawImageHeaderV1, width), header.width);
        storeLE(bytes.data() + offsetof(__QLSRawImageHeaderV1, height), header.height);
        storeLE(bytes.data() + offsetof(__QLSRawImageHeaderV1, dataSize), header.dataSize);
        return bytes;
    }
    if (header.magic != kCameraRawMagicV2)
        return {};
    std::vector<uint8_t> bytes(kCameraRawHeaderV2Size);
    uint8_t* out = bytes.data();
    storeLE(out + offsetof(__QLSRawImageHeader, magic), header.magic);
    storeLE(out + offsetof(__QLSRawImageHeader, version), header.version);
    storeLE(out + offsetof(__QLSRawImageHeader, width), header.width);
    storeLE(out + offsetof(__QLSRawImageHeader, height), header.height);
    storeLE(out + offsetof(__QLSRawImageHeader, dataSize), header.dataSize);
    storeLE(out + offsetof(__QLSRawImageHeader, processFlags), header.processFlags);
    storeLE(out + offsetof(__QLSRawImageHeader, param1), header.param1);
    storeLE(out + offsetof(__QLSRawImageHeader, param2), header.param2);
    std::memcpy(out + offsetof(__QLSRawImageHeader, reserved), header.reserved, kCameraRawReservedSize);
    return bytes;
}
