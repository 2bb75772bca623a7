// The converter's output formats: the point-cloud radio group and the picture radio group.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class CloudFormat { Q4S, XYZ, XYZI, XYZRGB, XYZIRGB, LAS, PTX, E57, LAZ };
enum class ImageFormat { Jpeg, Png, Tiff };

struct CloudFormatInfo {
    CloudFormat format;
    const char* keyword;     // command-line keyword, upper case
    const char* radioButton; // name of the radio button that selects it
    const char* caption;     // text of that radio button
    const char* extension;   // of its outputs, with the dot
    const char* tellingExtension; // of its outputs when they are named after their columns
};

// How outputs are named. The window and the batch mode keep the historical extensions (".txt" for
// both text lists, ".xyz" for both colour lists); qrlconvert names each list after its columns,
// so that formats written together neither collide with each other nor with the archive's own
// "<station>.txt".
enum class OutputNaming { Classic, Telling };

// Looks an upper-cased command-line keyword up in the table's order; nothing when unknown.
std::optional<CloudFormat> cloudFormatFromKeyword(std::string_view upperKeyword);
const CloudFormatInfo& cloudFormatInfo(CloudFormat format);
// Every format in the order the window lists them.
std::span<const CloudFormatInfo> cloudFormatTable();

// LAS, LAZ, E57, PTX and the coloured text lists: written by the point cloud library from a grid.
bool isLibraryFormat(CloudFormat format);
// The text lists X,Y,Z and X,Y,Z,I: written from the raw scan.
bool isTextFormat(CloudFormat format);
// The extension, with its dot, of the format's outputs under the naming.
std::string_view cloudOutputExtension(CloudFormat format, OutputNaming naming);
// The file name of the format's output for a source (a name or a path: its file name is taken).
std::string cloudOutputName(std::string_view source, CloudFormat format, OutputNaming naming);
// A grid's text list holds X,Y,Z,I whichever text list was asked for.
constexpr CloudFormat kGridTextFormat = CloudFormat::XYZI;
