// Keyword, radio button and caption of each point-cloud output format.
#include "app/driver/output_formats.h"

#include <array>

namespace {

constexpr std::array<CloudFormatInfo, 9> cloudFormats{{
    {CloudFormat::Q4S, "Q4S", "rbExportQ4S", "Quarlo Q4S grid"},
    {CloudFormat::XYZ, "XYZ", "rbExportXYZ", "Unstructured text file (X,Y,Z)"},
    {CloudFormat::XYZI, "XYZI", "rbExportXYZI", "Unstructured text file (X,Y,Z,I)"},
    {CloudFormat::XYZRGB, "XYZRGB", "rbExportXYZRGB", "Unstructured text file (X,Y,Z,RGB)"},
    {CloudFormat::XYZIRGB, "XYZIRGB", "rbExportXYZIRGB", "Unstructured text file (X,Y,Z,I,RGB)"},
    {CloudFormat::LAS, "LAS", "rbExportLAS", "LAS"},
    {CloudFormat::PTX, "PTX", "rbExportPTX", "PTX"},
    {CloudFormat::E57, "E57", "rbExportE57", "E57 (structured, with pictures)"},
    {CloudFormat::LAZ, "LAZ", "rbExportLAZ", "LAZ (compressed LAS)"},
}};

} // namespace

std::optional<CloudFormat> cloudFormatFromKeyword(std::string_view upperKeyword)
{
    for (const CloudFormatInfo& info : cloudFormats)
        if (upperKeyword == info.keyword)
            return info.format;
    return std::nullopt;
}

const CloudFormatInfo& cloudFormatInfo(CloudFormat format) { return cloudFormats[static_cast<size_t>(format)]; }

std::span<const CloudFormatInfo> cloudFormatTable() { return cloudFormats; }

bool isLibraryFormat(CloudFormat format)
{
    return format == CloudFormat::LAS || format == CloudFormat::LAZ || format == CloudFormat::E57 || format == CloudFormat::PTX ||
           format == CloudFormat::XYZRGB || format == CloudFormat::XYZIRGB;
}

bool isTextFormat(CloudFormat format) { return format == CloudFormat::XYZ || format == CloudFormat::XYZI; }
