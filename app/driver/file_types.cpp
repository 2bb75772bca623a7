// Masks of the listed file types, matched in type order.
#include "app/driver/file_types.h"

#include <fnmatch.h>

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
    // A name with an embedded NUL would be cut short by fnmatch; no file carries one.
    if (name.find('\0') != std::string_view::npos)
        return ftUnknown;
    const std::string text(name);
    for (const TypeMask& entry : typeMasks)
        if (fnmatch(entry.mask, text.c_str(), FNM_CASEFOLD) == 0)
            return entry.type;
    return ftUnknown;
}
