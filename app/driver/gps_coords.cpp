// Lines and file of the GPS coordinates of a run.
#include "app/driver/gps_coords.h"

#include "app/driver/output_names.h"
#include "grid/layout/grid_layout.h"
#include "platform/pending_file.h"
#include "platform/recorded_value_text.h"

namespace {

constexpr size_t kGpsFileBuffer = 64 * 1024;

} // namespace

std::string gpsLine(const std::string& sourceName, double latitude, double longitude, double altitude)
{
    // Each value as the grid recorded it (whole 1e-9 arc-seconds and micrometres), in the
    // shortest text that gives those units back, without the binary noise of the division.
    return sourceName + ',' + platform::recordedValueText(latitude, kQrlArcNanosecondsPerDegree) + ',' +
           platform::recordedValueText(longitude, kQrlArcNanosecondsPerDegree) + ',' +
           platform::recordedValueText(altitude, kGpsMicrometresPerMetre);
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
