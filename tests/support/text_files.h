// Whole files as strings, byte for byte: what a test writes as input and reads back as output.
// Paths are UTF-8 on every system (on Windows a std::string path would be read in the narrow
// character set instead).
#pragma once

#include "platform/utf8_path.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// Empty when the file does not exist.
inline std::string readText(const std::string& path)
{
    std::ifstream in(platform::utf8Path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(platform::utf8Path(path), std::ios::binary) << text;
}

} // namespace testing_support
