// Lines and file of the GPS coordinates of a run.
#include "app/driver/gps_coords.h"

#include "app/driver/output_names.h"
#include "platform/pending_file.h"

#include <charconv>

namespace {

constexpr size_t kGpsFileBuffer = 64 * 1024;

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

int writeGpsCoordsFile(const std::string& folder, const std::vector<std::string>& lines)
{
    platform::PendingFile output(kGpsFileBuffer);
    if (const int error = output.create(withTrailingDelimiter(folder) + kGpsCoordsFileName); error != 0)
        return error;
    for (const std::string& line : lines) {
        output.writer().write(line.data(), line.size());
        output.writer().write("\r\n", 2);
    }
    return output.finish();
}
