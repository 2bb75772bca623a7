// Small file and byte helpers shared by the archive tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace archive_testing {

// Distinct, position-dependent bytes, so a misplaced read shows.
inline std::string pattern(size_t length, char first)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(first + i % 26);
    return bytes;
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Empty when the file does not exist.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace archive_testing
