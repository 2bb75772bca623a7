// Point counts of outputs, from the LAS (and LAZ) and grid headers, the E57 file's XML or by counting text lines.
#include "app/cli/output_points.h"

#include "app/driver/text_case.h"
#include "grid/layout/grid_layout.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr uint64_t kPtxHeaderLines = 10;
// LAS 1.2 public header, also that of a LAZ file: the legacy number of point records, 4 bytes.
constexpr std::streamoff kLasPointCountOffset = 107;

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return asciiLower(path.substr(dot));
}

// Little-endian unsigned of size bytes at offset; nothing when the file is shorter.
std::optional<uint64_t> readUnsigned(const std::string& path, std::streamoff offset, size_t size)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[8] = {};
    if (!in.seekg(offset) || !in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size)))
        return std::nullopt;
    uint64_t value = 0;
    for (size_t i = size; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

std::optional<uint64_t> countLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<char> buffer(1 << 20);
    uint64_t lines = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        const char* data = buffer.data();
        const size_t got = static_cast<size_t>(in.gcount());
        for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '\n', got - (at - data)))) != nullptr; ++at)
            ++lines;
    }
    return lines;
}

// E57: the file header (48 bytes) gives the XML section's physical offset and logical length;
// the section is read through the 1024-byte pages, each ending in a 4-byte checksum.
constexpr std::streamoff kE57XmlOffsetAt = 24;
constexpr std::streamoff kE57XmlLengthAt = 32;
constexpr std::streamoff kE57PageSizeAt = 40;
constexpr uint64_t kE57PageSize = 1024;
constexpr uint64_t kE57PagePayload = 1020;
constexpr uint64_t kE57MaxXml = uint64_t{64} << 20; // far beyond the few kilobytes we write

std::optional<std::string> e57Xml(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    if (!in.read(signature, sizeof signature) || std::memcmp(signature, "ASTM-E57", sizeof signature) != 0)
        return std::nullopt;
    const std::optional<uint64_t> offset = readUnsigned(path, kE57XmlOffsetAt, 8);
    const std::optional<uint64_t> length = readUnsigned(path, kE57XmlLengthAt, 8);
    if (!offset || !length || readUnsigned(path, kE57PageSizeAt, 8) != kE57PageSize || *length > kE57MaxXml)
        return std::nullopt;
    std::string xml;
    uint64_t at = *offset;
    while (xml.size() < *length) {
        const uint64_t inPage = at % kE57PageSize;
        if (inPage >= kE57PagePayload)
            return std::nullopt;
        const uint64_t size = std::min(kE57PagePayload - inPage, *length - xml.size());
        std::string part(size, '\0');
        if (!in.seekg(static_cast<std::streamoff>(at)) || !in.read(part.data(), static_cast<std::streamsize>(size)))
            return std::nullopt;
        xml += part;
        at = at - inPage + kE57PageSize;
    }
    return xml;
}

// The recordCount of the scan's "points" compressed vector.
std::optional<uint64_t> e57Points(const std::string& path)
{
    const std::optional<std::string> xml = e57Xml(path);
    const size_t element = xml ? xml->find("<points ") : std::string::npos;
    if (element == std::string::npos)
        return std::nullopt;
    const std::string attribute = "recordCount=\"";
    const size_t found = xml->find(attribute, element);
    if (found == std::string::npos || found > xml->find('>', element))
        return std::nullopt;
    const char* first = xml->data() + found + attribute.size();
    uint64_t count = 0;
    const auto [end, error] = std::from_chars(first, xml->data() + xml->size(), count);
    if (error != std::errc() || *end != '"')
        return std::nullopt;
    return count;
}

} // namespace

std::optional<uint64_t> pointsInOutput(const std::string& path)
{
    const std::string extension = extensionOf(path);
    if (extension == ".las" || extension == ".laz")
        return readUnsigned(path, kLasPointCountOffset, 4);
    if (extension == ".e57")
        return e57Points(path);
    if (extension == ".q4s") {
        const std::optional<uint64_t> columns = readUnsigned(path, offsetof(__QRLHeader, columns), 4);
        const std::optional<uint64_t> rows = readUnsigned(path, offsetof(__QRLHeader, rows), 4);
        if (!columns || !rows)
            return std::nullopt;
        return *columns * *rows;
    }
    if (extension == ".ptx") {
        const std::optional<uint64_t> lines = countLines(path);
        if (!lines || *lines < kPtxHeaderLines)
            return std::nullopt;
        return *lines - kPtxHeaderLines;
    }
    return countLines(path);
}
