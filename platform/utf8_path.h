// std::filesystem paths for the product's UTF-8 path text. A path made from a std::string is read
// in the system's narrow character set, which on Windows is not UTF-8 (a name outside ASCII would
// be another name), so paths go to and come from std::filesystem through these two calls.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

inline std::filesystem::path utf8Path(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace platform
