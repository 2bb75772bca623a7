// Small file and byte helpers shared by the archive tests.
#pragma once

#include "support/text_files.h"

#include <string>

namespace archive_testing {

using testing_support::readText;
using testing_support::writeText;

// Distinct, position-dependent bytes, so a misplaced read shows.
inline std::string pattern(size_t length, char first)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(first + i % 26);
    return bytes;
}

} // namespace archive_testing
