// Keyword, radio button and caption of each point-cloud output format.
#include "app/driver/output_formats.h"

#include "app/driver/output_names.h"

#include <array>

namespace {

// The rows follow the order of the CloudFormat enumerators, because cloudFormatInfo indexes this
// array by the enumerator's value. A new format must go at the same position in both places, and
// the array size must change with it. The classic extensions repeat (".txt" twice, ".xyz" twice),
// while every telling extension differs from the others.
constexpr std::array<CloudFormatInfo, 9> cloudFormats{{
    {CloudFormat::Q4S, "Q4S", "rbExportQ4S", "Quarlo Q4S grid", ".q4s", ".q4s"},
    {CloudFormat::XYZ, "XYZ", "rbExportXYZ", "Unstructured text file (X,Y,Z)", ".txt", ".xyz.txt"},
    {CloudFormat::XYZI, "XYZI", "rbExportXYZI", "Unstructured text file (X,Y,Z,I)", ".txt", ".xyzi.txt"},
    {CloudFormat::XYZRGB, "XYZRGB", "rbExportXYZRGB", "Unstructured text file (X,Y,Z,RGB)", ".xyz", ".xyzrgb.xyz"},
    {CloudFormat::XYZIRGB, "XYZIRGB", "rbExportXYZIRGB", "Unstructured text file (X,Y,Z,I,RGB)", ".xyz", ".xyzirgb.xyz"},
    {CloudFormat::LAS, "LAS", "rbExportLAS", "LAS", ".las", ".las"},
    {CloudFormat::PTX, "PTX", "rbExportPTX", "PTX", ".ptx", ".ptx"},
    {CloudFormat::E57, "E57", "rbExportE57", "E57 (structured, with pictures)", ".e57", ".e57"},
    {CloudFormat::LAZ, "LAZ", "rbExportLAZ", "LAZ (compressed LAS)", ".laz", ".laz"},
}};

} // namespace

std::optional<CloudFormat> cloudFormatFromKeyword(std::string_view upperKeyword)
{
    // This is a linear search in table order with an exact comparison. A lower-case "las" or an
    // empty keyword matches no row and gives nullopt, so callers must upper-case the keyword
    // first.
    for (const CloudFormatInfo& info : cloudFormats)
        if (upperKeyword == info.keyword)
            return info.format;
    return std::nullopt;
}

// There is no bounds check: the result is right only while each enumerator's value equals its row.
// For example, CloudFormat::LAS is 5 and row 5 is LAS.
const CloudFormatInfo& cloudFormatInfo(CloudFormat format) { return cloudFormats[static_cast<size_t>(format)]; }

std::span<const CloudFormatInfo> cloudFormatTable() { return cloudFormats; }

bool isLibraryFormat(CloudFormat format)
{
    // XYZRGB and XYZIRGB count as library formats, unlike the two plain text lists tested by
    // isTextFormat. Q4S is in neither group.
    return format == CloudFormat::LAS || format == CloudFormat::LAZ || format == CloudFormat::E57 || format == CloudFormat::PTX ||
           format == CloudFormat::XYZRGB || format == CloudFormat::XYZIRGB;
}

bool isTextFormat(CloudFormat format) { return format == CloudFormat::XYZ || format == CloudFormat::XYZI; }

std::string_view cloudOutputExtension(CloudFormat format, OutputNaming naming)
{
    const CloudFormatInfo& info = cloudFormatInfo(format);
    // Example: XYZRGB gives ".xyz" under Classic naming and ".xyzrgb.xyz" under Telling naming.
    return naming == OutputNaming::Telling ? info.tellingExtension : info.extension;
}

std::string cloudOutputName(std::string_view source, CloudFormat format, OutputNaming naming)
{
    // The folder part is dropped before the extension is replaced. For example, "scans/st01.q4r"
    // with XYZI under Telling naming gives "st01.xyzi.txt".
    return changeFileExt(fileNameOf(source), cloudOutputExtension(format, naming));
}
