// Masks of the listed file types, matched in type order.
#include "app/driver/file_types.h"

#include "platform/file_system.h"

#include <array>
#include <string>

namespace {

struct TypeMask {
    TQFileType type;
    const char* mask;
};

constexpr std::array<TypeMask, 7> typeMasks{{
    {ftArchive, "*.q4a"},
    {ftRawScan, "*.q4r"},
    {ftCameraImage, "*.q4i"},
    {ftGrid, "*.q4s"},
    {ftCalibration, "*.cal"},
    {ftScanNotes, "*.q4m"},
    {ftText, "*.txt"},
}};

} // namespace

TQFileType getFileTypeFromName(std::string_view name)
{
    const std::string text(name);
    for (const TypeMask& entry : typeMasks)
        if (platform::matchesWildcard(entry.mask, text, false))
            return entry.type;
    return ftUnknown;
}
