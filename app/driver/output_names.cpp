// Folder, file name and extension handling of output names.
#include "app/driver/output_names.h"

std::string withTrailingDelimiter(std::string_view folder)
{
    std::string result(folder);
    // Only '/' is tested here, so a folder ending in '\' still gets a '/' appended. An empty
    // folder stays empty rather than becoming "/".
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result;
}

std::string fileNameOf(std::string_view path)
{
    const size_t delimiter = path.find_last_of("/\\");
    // Either separator counts. "a\\b/c.txt" gives "c.txt", and a path ending in a separator gives
    // an empty name.
    return std::string(delimiter == std::string_view::npos ? path : path.substr(delimiter + 1));
}

std::string changeFileExt(std::string_view path, std::string_view extension)
{
    const size_t nameStart = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last separator. "dir.v2/scan" has no extension and becomes
    // "dir.v2/scan.las", and a name such as ".hidden" is treated as all extension.
    const bool hasExtension = dot != std::string_view::npos && (nameStart == std::string_view::npos || dot > nameStart);
    std::string result(hasExtension ? path.substr(0, dot) : path);
    result += extension;
    return result;
}

std::string numberedName(std::string_view path, int number)
{
    const std::string stem = changeFileExt(path, "");
    // The extension is whatever changeFileExt stripped. "st01.las" with 2 gives "st01 (2).las",
    // and "st01" gives "st01 (2)".
    return stem + " (" + std::to_string(number) + ")" + std::string(path.substr(stem.size()));
}

// Example: "st01.xyzi.txt" gives "st01", so every output of one station shares a key.
std::string stationKeyOf(std::string_view name) { return std::string(name.substr(0, name.find('.'))); }
