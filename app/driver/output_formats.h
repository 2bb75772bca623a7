// The converter's output formats: the point-cloud radio group and the picture radio group.
#pragma once

#include <optional>
#include <span>
#include <string_view>

enum class CloudFormat { Q4S, XYZ, XYZI, XYZRGB, XYZIRGB, LAS, PTX, E57, LAZ };
enum class ImageFormat { Jpeg, Png, Tiff };

struct CloudFormatInfo {
    CloudFormat format;
    const char* keyword;     // command-line keyword, upper case
    const char* radioButton; // name of the radio button that selects it
    const char* caption;     // text of that radio button
};

// Looks an upper-cased command-line keyword up in the table's order; nothing when unknown.
std::optional<CloudFormat> cloudFormatFromKeyword(std::string_view upperKeyword);
const CloudFormatInfo& cloudFormatInfo(CloudFormat format);
// Every format in the order the window lists them.
std::span<const CloudFormatInfo> cloudFormatTable();

// LAS, LAZ, E57, PTX and the coloured text lists: written by the point cloud library from a grid.
bool isLibraryFormat(CloudFormat format);
// The text lists X,Y,Z and X,Y,Z,I: written from the raw scan.
bool isTextFormat(CloudFormat format);
