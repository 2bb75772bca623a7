// A station folder as the converter leaves it for the library: the grid file "<name>.q4s", the
// calibration files under their own names and the camera pictures "<name>-U045000000.jpeg"
// (E pictures stored turned a quarter clockwise), made in a fresh temporary folder from the
// synthetic scanner's settings, with the models that made them.
#pragma once

#include "core/qls_file_stream.h"
#include "grid/raw_to_grid.h"
#include "platform/picture_files.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/calibration_writer.h"
#include "tools/q4sim/lib/camera_model.h"
#include "tools/q4sim/lib/picture_writer.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nubo_test {

struct StationPicture {
    char camera = 'U';
    int32_t pan = 0;   // millionths of a degree
    std::string path;  // "<folder>/<name>-<camera><pan in nine digits>.jpeg"
};

// A small room scan: 80 columns of 50 points in two passes, with GPS, and perCamera pictures
// of 64 x 48 pixels for each of the cameras named.
inline q4sim::StationSettings smallStation(const std::string& name = "st01", const std::string& cameras = "UDE",
                                           int32_t perCamera = 2)
{
    q4sim::StationSettings station;
    station.name = name;
    station.scan.columns = 80;
    station.scan.pointsPerColumn = 50;
    station.scan.passes = 2;
    station.scan.gps = {true, 46.5197, 6.6323, 372.25};
    station.pictures.perCamera = perCamera;
    station.pictures.cameras = cameras;
    station.pictures.width = 64;
    station.pictures.height = 48;
    return station;
}

class StationFolder {
public:
    // Makes every file; failure() tells what could not be made.
    explicit StationFolder(q4sim::StationSettings settings) : settings_(std::move(settings)) { make(); }

    // Empty when every file was made.
    const std::string& failure() const { return failure_; }
    const q4sim::StationSettings& settings() const { return settings_; }
    const std::string& folder() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    const std::string& gridPath() const { return gridPath_; }
    // Empty for a camera that takes no pictures.
    std::string calibrationPath(char camera) const
    {
        if (settings_.pictures.perCamera <= 0 || settings_.pictures.cameras.find(camera) == std::string::npos)
            return {};
        return dir_.file(q4sim::calibrationFileName(camera, settings_.scan.serialNumber));
    }
    // In the order the settings name the cameras, each camera's pictures by pan position.
    const std::vector<StationPicture>& pictures() const { return pictures_; }
    std::vector<StationPicture> pictures(char camera) const
    {
        std::vector<StationPicture> those;
        for (const StationPicture& picture : pictures_)
            if (picture.camera == camera)
                those.push_back(picture);
        return those;
    }

    q4sim::CameraModel camera(char letter) const
    {
        return q4sim::CameraModel::standard(letter, settings_.pictures.width, settings_.pictures.height);
    }
    const q4sim::Scene& scene() const { return settings_.scan.scene; }
    const q4sim::Pose& pose() const { return settings_.scan.pose; }
    // The picture as the colourisation samples it (an E picture turned back), rendered again;
    // the file holds it after JPEG coding.
    platform::RgbImage sampledPicture(char camera, int32_t pan) const
    {
        return q4sim::renderPicture(this->camera(camera), scene(), pose(), pan, settings_.pictures.checkerSize);
    }

private:
    void make()
    {
        if (dir_.path().empty())
            return fail("no temporary folder");
        // The raw scan and the calibration files as the station archive holds them.
        for (const q4sim::StationEntry& entry : q4sim::stationEntries(settings_)) {
            const bool wanted = entry.name == settings_.name + ".q4r" || entry.name.ends_with(".cal");
            if (wanted && !writeEntry(entry))
                return fail("entry " + entry.name + " not written");
        }
        gridPath_ = dir_.file(settings_.name + ".q4s");
        // The converter's grid settings: equalized intensities, gamma 2.2.
        if (convertRawFileToQrlFile(testing_support::twoWorkers(), dir_.file(settings_.name + ".q4r").c_str(), gridPath_.c_str(), 0x88, 0, 2.2,
                                    nullptr, 0, nullptr, nullptr) != 0)
            return fail("grid not converted");
        if (settings_.pictures.perCamera <= 0)
            return;
        for (char letter : settings_.pictures.cameras)
            for (int32_t pan : q4sim::panPositions(settings_.pictures.perCamera)) {
                const StationPicture picture{letter, pan,
                                             dir_.file(q4sim::pictureName(settings_.name, letter, pan) + ".jpeg")};
                const platform::RgbImage sampled = sampledPicture(letter, pan);
                const platform::RgbImage stored = camera(letter).storesTurned() ? q4sim::turnClockwise(sampled) : sampled;
                if (platform::writePicture(picture.path, stored) != 0)
                    return fail("picture " + picture.path + " not written");
                pictures_.push_back(picture);
            }
    }

    bool writeEntry(const q4sim::StationEntry& entry) const
    {
        QLSFileStream out;
        if (out.Open(dir_.file(entry.name).c_str(), QLSFileStream::ofCreateAlways | QLSFileStream::ofWrite) != 0)
            return false;
        const bool written = entry.write(out) == q4sim::kWritten;
        return out.Close() >= 0 && written;
    }

    void fail(const std::string& what) { failure_ = what; }

    testing_support::TempDir dir_;
    q4sim::StationSettings settings_;
    std::string gridPath_;
    std::vector<StationPicture> pictures_;
    std::string failure_;
};

} // namespace nubo_test
