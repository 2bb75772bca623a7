// Lines and file of the GPS coordinates of a run.
#include "app/driver/gps_coords.h"

#include "app/driver/output_names.h"
#include "core/qls_file_stream.h"

#include <charconv>

namespace {

void appendGeneral(std::string& line, double value)
{
    char text[64];
    // to_chars never takes a decimal comma from the locale, which the file must never hold.
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    line.append(text, result.ptr);
}

} // namespace

std::string gpsLine(const std::string& sourceName, double latitude, double longitude, double altitude)
{
    std::string line = sourceName;
    for (double value : {latitude, longitude, altitude}) {
        line += ',';
        appendGeneral(line, value);
    }
    return line;
}

bool writeGpsCoordsFile(const std::string& folder, const std::vector<std::string>& lines)
{
    QLSFileStream file;
    if (file.Open((withTrailingDelimiter(folder) + kGpsCoordsFileName).c_str(),
                  QLSFileStream::ofWrite | QLSFileStream::ofCreateAlways) != 0)
        return false;
    bool written = true;
    for (const std::string& line : lines) {
        const std::string text = line + "\r\n";
        written = written && file.Write(text.data(), static_cast<int64_t>(text.size())) ==
                                 static_cast<int64_t>(text.size());
    }
    return file.Close() == 0 && written;
}
