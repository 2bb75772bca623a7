// Lines and file of the GPS coordinates of a run.
#include "app/driver/gps_coords.h"

#include "app/driver/output_names.h"
#include "core/qls_file_stream.h"
#include "grid/layout/grid_layout.h"
#include "platform/pending_output.h"
#include "platform/recorded_value_text.h"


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
    platform::PendingOutput output;
    if (const int error = output.create(withTrailingDelimiter(folder) + kGpsCoordsFileName); error != 0)
        return error;
    QLSFileStream file;
    const int opened = file.Open(output.temporaryPath().c_str(), QLSFileStream::ofWrite | QLSFileStream::ofCreateAlways);
    if (opened != 0)
        return opened < -1 ? -opened : EIO;
    for (const std::string& line : lines) {
        const std::string text = line + "\r\n";
        file.Write(text.data(), static_cast<int64_t>(text.size()));
    }
    if (file.Close() != 0)
        return file.WriteError() != 0 ? file.WriteError() : EIO;
    return output.commit();
}
