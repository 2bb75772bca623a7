// Reading and printing the station facts of --info.
#include "app/cli/station_info.h"

#include "app/cli/json_report.h"
#include "app/driver/converter_host.h"
#include "app/driver/file_types.h"
#include "app/driver/progress_state.h"
#include "platform/utc_time.h"
#include "platform/workers.h"

#include <charconv>
#include <ctime>

namespace {

// Nobody to ask and nothing to show: the facts are read without a display.
class SilentHost : public ConverterHost {
public:
    std::string ChooseFolder(const std::string&) override { return {}; }
    int QueryOverwrite(const std::string&) override { return owNo; }
    void ShowMessage(const std::string&) override {}
    void ShowProgress(const ProgressPanel&) override {}
    void ProcessPendingEvents() override {}
    void ItemFailed(const std::string&, const std::string&) override {}
};

std::string failureText(int result)
{
    switch (result) {
    case kStationViewNoArchive:
        return "not a readable station archive";
    case kStationViewNoScan:
        return "the archive holds no raw scan";
    case kStationViewNoFolder:
        return "no temporary folder could be made";
    case kStationViewScanFailed:
        return "the raw scan cannot be read";
    case kStationViewLibraryFailed:
        return "the point cloud library cannot read the scan's grid";
    default:
        return "the facts cannot be read";
    }
}

// The shortest text that reads back as the same double, whatever the locale.
std::string jsonNumber(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("null");
}

std::string isoDate(int64_t seconds)
{
    const std::time_t time = std::time_t(seconds);
    std::tm utc{};
    char text[32];
    if (!platform::utcTime(time, utc) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return "null";
    return jsonString(text);
}

std::string factsJson(const StationFacts& facts)
{
    const ScanFacts& scan = facts.scan;
    std::string tilt = "null";
    if (double aboutX = 0, aboutY = 0; tiltAngles(scan, aboutX, aboutY))
        tilt = "{\"aboutXDegrees\": " + jsonNumber(aboutX) + ", \"aboutYDegrees\": " + jsonNumber(aboutY) + "}";
    std::string gps = "null";
    if (facts.hasGps)
        gps = "{\"latitude\": " + jsonNumber(facts.latitude) + ", \"longitude\": " + jsonNumber(facts.longitude) +
              ", \"altitude\": " + jsonNumber(facts.altitude) + "}";
    std::string cameras = "[";
    for (const char camera : facts.cameras)
        cameras += (cameras.size() > 1 ? ", " : "") + jsonString(std::string(1, camera));
    cameras += "]";
    return "\"station\": " + jsonString(facts.name) +
           ", \"serial\": " + (scan.serialNumber.empty() ? "null" : jsonString(scan.serialNumber)) +
           ", \"scanMode\": " + (scan.scanMode >= 0 ? std::to_string(scan.scanMode) : "null") +
           ", \"columns\": " + std::to_string(scan.columns) + ", \"rows\": " + std::to_string(scan.rows) +
           ", \"validPoints\": " + std::to_string(scan.validPoints) + ", \"tilt\": " + tilt + ", \"gps\": " + gps +
           ", \"date\": " + (scan.startTime >= 0 ? isoDate(scan.startTime) : "null") + ", \"cameras\": " + cameras +
           ", \"pictures\": " + std::to_string(facts.pictures);
}

} // namespace

std::vector<StationInfo> readStationInfos(const std::vector<std::string>& inputs)
{
    std::vector<StationInfo> infos;
    platform::Workers workers(platform::configuredThreads());
    for (const std::string& input : inputs) {
        StationInfo info{input, {}, {}};
        if (getFileTypeFromName(input) != ftArchive) {
            info.error = "not a station archive (.q4a)";
        } else {
            ConverterState state;
            SilentHost host;
            ProgressState progress(state, host);
            const int result = readStationFacts(workers, input, progress, qrlNuboAllocIntf, info.facts);
            if (result != kStationViewOk)
                info.error = failureText(result);
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

std::string stationInfoText(const std::vector<StationInfo>& infos)
{
    std::string text;
    for (const StationInfo& info : infos) {
        if (!info.error.empty())
            continue;
        text += (text.empty() ? "" : "\n") + info.input + "\n";
        for (const auto& [label, value] : stationFactLines(info.facts))
            text += "  " + label + ": " + value + "\n";
    }
    return text;
}

std::string stationInfoJson(const std::vector<StationInfo>& infos)
{
    std::string text = "{\"stations\": [";
    for (size_t i = 0; i < infos.size(); ++i) {
        const StationInfo& info = infos[i];
        text += (i == 0 ? "\n  {" : ",\n  {") + std::string("\"input\": ") + jsonString(info.input) + ", ";
        text += info.error.empty() ? factsJson(info.facts) + ", \"error\": null" : "\"error\": " + jsonString(info.error);
        text += "}";
    }
    return text + (infos.empty() ? "]}\n" : "\n]}\n");
}
