// Point lists read back as numbers: each line's numbers (blanks or commas between them), and the
// largest file of a folder with an extension (the point list rather than a side file).
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::vector<double>> numberLines(const std::string& text)
{
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::vector<double> numbers;
        for (double value; fields >> value;)
            numbers.push_back(value);
        lines.push_back(numbers);
    }
    return lines;
}

inline std::string largestFile(const std::string& folder, const std::string& extension)
{
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension &&
            (found.empty() || entry.file_size() > std::filesystem::file_size(found)))
            found = entry.path().string();
    return found;
}

} // namespace testing_support
