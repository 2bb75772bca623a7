// Building the station view: raw scan to a reduced grid, pictures developed, colours from the
// point cloud library through its public header (exported as PTX, which keeps the grid), read back.
#include "app/driver/station_view.h"

#include "app/driver/cloud_export.h"
#include "app/driver/file_types.h"
#include "app/driver/jpeg_stream.h"
#include "app/driver/output_names.h"
#include "app/driver/private_folder.h"
#include "app/driver/utf16_path.h"
#include "archive/archive_reader.h"
#include "camera/camera_raw_to_jpeg.h"
#include "core/qls_file_stream.h"
#include "platform/number_text.h"
#include "platform/utc_time.h"
#include "raw/scan_tables.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr int32_t kPtxFormat = 32;
constexpr int kPtxHeaderLines = 10;

std::string fixed(double value, int decimals)
{
    char text[64];
    const char* end = platform::formatFixed(text, text + sizeof text, value, decimals);
    return end ? std::string(text, size_t(end - text)) : std::string("?");
}

// Removes the folder with everything in it when it goes out of scope.
struct FolderRemover {
    std::string folder;
    ~FolderRemover()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(platform::utf8Path(folder), ignored);
    }
};

// Parses "x y z i r g b" lines of a PTX body; false on a malformed line.
class PtxLines {
public:
    explicit PtxLines(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool skipLines(int count)
    {
        for (int i = 0; i < count; ++i)
            if (!nextLine())
                return false;
        return true;
    }
    bool readUnsigned(uint32_t& value)
    {
        const auto [next, error] = std::from_chars(at_, end_, value);
        return error == std::errc() && (at_ = next, nextLine());
    }
    bool readPoint(double (&values)[7])
    {
        for (double& value : values) {
            while (at_ < end_ && *at_ == ' ')
                ++at_;
            const auto [next, error] = std::from_chars(at_, end_, value);
            if (error != std::errc())
                return false;
            at_ = next;
        }
        return nextLine();
    }

private:
    bool nextLine()
    {
        while (at_ < end_ && *at_ != '\n')
            ++at_;
        if (at_ == end_)
            return false;
        ++at_;
        return true;
    }

    const char* at_;
    const char* end_;
};

// Fills the panorama and the points from the library's PTX file of the reduced grid.
bool readPtx(const std::string& path, StationView& view)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    PtxLines lines(text);
    uint32_t columns = 0, rows = 0;
    if (!lines.readUnsigned(columns) || !lines.readUnsigned(rows) || !lines.skipLines(kPtxHeaderLines - 2))
        return false;
    // Each cell needs a line of at least 14 bytes ("0 0 0 0 0 0 0\r\n" at the least).
    if (columns == 0 || rows == 0 || uint64_t(columns) * rows > text.size() / 14)
        return false;

    PreviewPicture& panorama = view.panorama;
    panorama.width = int(columns);
    panorama.height = int(rows);
    panorama.pixels.assign(size_t(columns) * rows * 3, 0);
    std::vector<StationPoint> points;
    // The cells come column block after column block, as the grid file holds them; the panorama
    // shows the columns in reverse, as the raw scan's preview does, so it reads as seen from the
    // scanner.
    for (uint32_t column = 0; column < columns; ++column) {
        for (uint32_t row = 0; row < rows; ++row) {
            double v[7];
            if (!lines.readPoint(v))
                return false;
            if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0)
                continue;
            const auto channel = [](double c) { return uint8_t(std::clamp(c, 0.0, 255.0)); };
            StationPoint point{float(v[0]), float(v[1]), float(v[2]), channel(v[4]), channel(v[5]),
                               channel(v[6]), channel(v[3] * 255.0), row * columns + (columns - 1 - column)};
            uint8_t* pixel = &panorama.pixels[size_t(point.cell) * 3];
            pixel[0] = point.r;
            pixel[1] = point.g;
            pixel[2] = point.b;
            points.push_back(point);
        }
    }
    const size_t stride = (points.size() + kMaxStationViewPoints - 1) / kMaxStationViewPoints;
    view.points.clear();
    view.surface.clear();
    if (stride <= 1) {
        view.points = std::move(points);
        view.surface = surfaceTriangles(view.points, int(columns), int(rows));
        return true;
    }
    for (size_t i = 0; i < points.size(); i += stride)
        view.points.push_back(points[i]);
    return true;
}

// The station's files in the archive, developed or copied into the private folder.
class StationFiles {
public:
    StationFiles(platform::Workers& workers, QLSArchiveFileReader& archive, const std::string& folder)
        : workers_(workers), archive_(archive), folder_(folder)
    {
    }

    // The first raw scan's entry, or -1.
    int rawScan() const
    {
        for (int i = 0; i < archive_.GetFileCount(); ++i)
            if (getFileTypeFromName(nameOf(i)) == ftRawScan)
                return i;
        return -1;
    }
    // Pictures of the station as JPEG files the library finds by name; how many were made.
    int developPictures(const std::string& station, ProgressState& progress)
    {
        int made = 0;
        DevelopmentWorkspace workspace(workers_);
        for (int i = 0; i < archive_.GetFileCount() && !progress.stopRequested(); ++i) {
            const std::string name = nameOf(i);
            if (!isStationPicture(name, station))
                continue;
            QLSStream* stream = archive_.GetStream(i);
            const std::string output = folder_ + changeFileExt(name, ".jpeg");
            if (stream == nullptr)
                continue;
            stream->SetPosition(0);
            const int result = isJpegStream(stream) ? writeJpegStreamAs(stream, output)
                                                    : (cameraRawToJpeg(stream, output.c_str(), &workspace) == 1 ? 0 : -1);
            made += result == 0;
            progress.processPendingEvents();
        }
        return made;
    }
    int countPictures(const std::string& station) const
    {
        int count = 0;
        for (int i = 0; i < archive_.GetFileCount(); ++i)
            count += isStationPicture(nameOf(i), station);
        return count;
    }
    // Calibration files copied as "U.cal", "D.cal", "E.cal" by the first letter of their name.
    std::string copyCalibrations()
    {
        std::string cameras;
        for (int i = 0; i < archive_.GetFileCount(); ++i) {
            const std::string name = nameOf(i);
            if (getFileTypeFromName(name) != ftCalibration || name.empty())
                continue;
            const char camera = char(std::toupper(static_cast<unsigned char>(name[0])));
            if ((camera == 'U' || camera == 'D' || camera == 'E') && cameras.find(camera) == std::string::npos &&
                archive_.CopyTo(i, calibrationPath(camera).c_str()) == 0)
                cameras += camera;
        }
        return cameras;
    }
    std::string calibrationPath(char camera) const { return folder_ + camera + ".cal"; }

private:
    static bool isStationPicture(const std::string& name, const std::string& station)
    {
        return getFileTypeFromName(name) == ftCameraImage && stationKeyOf(name).rfind(station + "-", 0) == 0;
    }
    std::string nameOf(int index) const
    {
        const char* name = archive_.GetFileName(index);
        return name ? fileNameOf(name) : std::string();
    }

    platform::Workers& workers_;
    QLSArchiveFileReader& archive_;
    std::string folder_;
};

void readGpsPosition(IQrlPointCloud& cloud, StationFacts& facts)
{
    facts.hasGps = cloud.GetGPSCoordinates(&facts.latitude, &facts.longitude, &facts.altitude) != 0;
}

// The library's part: load the grid and calibrations, colour from the pictures, write PTX.
int colourWithLibrary(const std::string& folder, const std::string& station, const std::string& cameras,
                      bool pictures, ProgressState& progress, NuboAllocFunction nuboAlloc, StationView& view)
{
    IQrlPointCloud* cloud = nullptr;
    if (nuboAlloc(&IID_IQrlPointCloud, reinterpret_cast<void**>(&cloud)) != S_OK || cloud == nullptr)
        return kStationViewLibraryFailed;
    const auto range = [&](int32_t start, int32_t end) {
        return NuboProgressCBDef{&CloudExport::ProgressCB, start, end, &progress};
    };
    const auto calibration = [&](char camera) {
        return cameras.find(camera) == std::string::npos ? std::u16string()
                                                         : utf16FromUtf8(folder + camera + ".cal");
    };
    const std::u16string u = calibration('U'), d = calibration('D'), e = calibration('E');
    const QrlLoadCalFilesParams calibrationFiles{u.c_str(), d.c_str(), e.c_str(), 1};
    const bool calibrated = !cameras.empty() && cloud->LoadCalibrationFiles(&calibrationFiles) == S_OK;

    NuboProgressCBDef progressRange = range(40, 50);
    HRESULT result = cloud->OpenPointCloudFile(utf16FromUtf8(folder + station + ".q4s").c_str(), &progressRange);
    if (result == S_OK) {
        readGpsPosition(*cloud, view.facts);
        if (calibrated && pictures) {
            progress.setLabel("Reading pictures...");
            progressRange = range(50, 65);
            result = cloud->AutoLoadUnrectifiedImages(utf16FromUtf8(folder).c_str(), &progressRange);
            if (result == S_OK) {
                progress.setLabel("Applying color to cloud...");
                progressRange = range(65, 85);
                const QrlPointCloudColorizeFromImagesParams colourise{1, 0, &progressRange};
                const HRESULT coloured = cloud->ColorizeFromImages(&colourise);
                view.coloured = coloured == S_OK || coloured == S_FALSE;
            }
        }
        if (result == S_OK || result == E_FAIL) {
            progress.setLabel("Reading the coloured grid...");
            progressRange = range(85, 95);
            result = cloud->ExportPointCloudFile_Normal_AsXYZ(kPtxFormat, 1, nullptr, &progressRange);
        }
    }
    cloud->Release();
    if (progress.stopRequested() || result == QRLNUBO_ABORTED)
        return kStationViewStopped;
    if (result != S_OK || !readPtx(folder + station + ".xyz", view))
        return kStationViewLibraryFailed;
    return kStationViewOk;
}

// The first raw scan as a reduced grid "<station>.q4s" in the folder, noting the station's name
// and the scan's facts; then the calibration files copied, whose cameras are noted too.
int readScanAndCalibrations(platform::Workers& workers, QLSArchiveFileReader& archive, StationFiles& files, const std::string& folder,
                            ProgressState& progress, StationFacts& facts)
{
    const int scan = files.rawScan();
    QLSStream* scanStream = scan >= 0 ? archive.GetStream(scan) : nullptr;
    if (scanStream == nullptr)
        return kStationViewNoScan;
    facts.name = stationKeyOf(fileNameOf(archive.GetFileName(scan)));

    progress.setLabel("Reading the scan...");
    QLSRawToQrlObserver_ observer(progress);
    const int converted = convertRawToReducedGrid(workers, scanStream, folder + facts.name + ".q4s", kStationViewStep,
                                                  &observer, facts.scan);
    if (progress.stopRequested())
        return kStationViewStopped;
    if (converted < 0)
        return kStationViewScanFailed;
    facts.cameras = files.copyCalibrations();
    return kStationViewOk;
}

int buildFromArchive(platform::Workers& workers, QLSArchiveFileReader& archive, const std::string& folder, ProgressState& progress,
                     NuboAllocFunction nuboAlloc, StationView& view)
{
    StationFiles files(workers, archive, folder);
    if (const int read = readScanAndCalibrations(workers, archive, files, folder, progress, view.facts); read != kStationViewOk)
        return read;
    progress.progressStep(30, "Developing pictures...");
    view.facts.pictures = files.developPictures(view.facts.name, progress);
    if (progress.stopRequested())
        return kStationViewStopped;
    progress.progressStep(40, "Reading cloud data information...");
    return colourWithLibrary(folder, view.facts.name, view.facts.cameras, view.facts.pictures > 0, progress,
                             nuboAlloc, view);
}

int factsFromArchive(platform::Workers& workers, QLSArchiveFileReader& archive, const std::string& folder,
                     ProgressState& progress, NuboAllocFunction nuboAlloc, StationFacts& facts)
{
    StationFiles files(workers, archive, folder);
    if (const int read = readScanAndCalibrations(workers, archive, files, folder, progress, facts); read != kStationViewOk)
        return read;
    facts.pictures = files.countPictures(facts.name);
    // The GPS position is the library's reading of the grid, as the view shows it.
    IQrlPointCloud* cloud = nullptr;
    if (nuboAlloc(&IID_IQrlPointCloud, reinterpret_cast<void**>(&cloud)) != S_OK || cloud == nullptr)
        return kStationViewLibraryFailed;
    const HRESULT opened = cloud->OpenPointCloudFile(utf16FromUtf8(folder + facts.name + ".q4s").c_str(), nullptr);
    if (opened == S_OK)
        readGpsPosition(*cloud, facts);
    cloud->Release();
    return opened == S_OK ? kStationViewOk : kStationViewLibraryFailed;
}

// Opens the archive and runs build on it in a private folder removed at the end.
template <typename Build>
int withStationArchive(const std::string& archivePath, Build build)
{
    FolderRemover folder{makePrivateTempFolder()};
    if (folder.folder.empty())
        return kStationViewNoFolder;
    int result = kStationViewNoArchive;
    withFileStream(archivePath, [&](QLSStream* file) {
        QLSArchiveFileReader archive(file);
        if (archive.Read() == 0)
            result = build(archive, folder.folder);
    });
    return result;
}

} // namespace

CellAngles keptCellAngles(const ScanFacts& scan)
{
    if (scan.columns == 0 || scan.rows == 0 || scan.columnSpanDeg <= 0 || scan.rowSpanDeg <= 0)
        return {};
    return {scan.columnSpanDeg / scan.columns * kStationViewStep, scan.rowSpanDeg / scan.rows * kStationViewStep};
}

PreviewPicture angularPanorama(const PreviewPicture& cells, const CellAngles& angles)
{
    if (angles.across <= 0 || angles.down <= 0 || cells.width <= 0 || cells.height <= 0)
        return cells;
    // Stretched along x by across / down, or along y by its inverse; the factor never shrinks.
    const bool alongX = angles.across >= angles.down;
    const int length = alongX ? cells.width : cells.height;
    const double wanted = length * (alongX ? angles.across / angles.down : angles.down / angles.across);
    const int stretched = int(std::clamp(std::lround(wanted), long(length), long(std::max(kMaxPanoramaSide, length))));
    if (stretched == length)
        return cells;
    PreviewPicture out;
    out.width = alongX ? stretched : cells.width;
    out.height = alongX ? cells.height : stretched;
    out.pixels.resize(size_t(out.width) * out.height * 3);
    const double scale = double(length) / stretched;
    for (int i = 0; i < stretched; ++i) {
        // The centre of output pixel i in input cells, between cells a and a + 1.
        const double at = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(length - 1));
        const int a = int(at);
        const int b = std::min(a + 1, length - 1);
        const double t = at - a;
        const int across = alongX ? cells.height : cells.width;
        for (int j = 0; j < across; ++j) {
            const auto index = [&](int along, const PreviewPicture& picture) {
                return (alongX ? size_t(j) * picture.width + along : size_t(along) * picture.width + j) * 3;
            };
            const uint8_t* pa = &cells.pixels[index(a, cells)];
            const uint8_t* pb = &cells.pixels[index(b, cells)];
            uint8_t* po = &out.pixels[index(i, out)];
            for (int c = 0; c < 3; ++c)
                po[c] = uint8_t(std::lround(pa[c] + (pb[c] - pa[c]) * t));
        }
    }
    return out;
}

std::vector<uint32_t> surfaceTriangles(const std::vector<StationPoint>& points, int width, int height)
{
    std::vector<uint32_t> triangles;
    if (width < 2 || height < 2)
        return triangles;
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> atCell(size_t(width) * height, kNone);
    std::vector<float> range(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].cell < atCell.size())
            atCell[points[i].cell] = uint32_t(i);
        range[i] = std::hypot(points[i].x, points[i].y, points[i].z);
    }
    const auto join = [&](uint32_t a, uint32_t b, uint32_t c) {
        if (a == kNone || b == kNone || c == kNone)
            return;
        const float nearest = std::min({range[a], range[b], range[c]});
        const float farthest = std::max({range[a], range[b], range[c]});
        if (farthest <= nearest * kMaxSurfaceRangeRatio)
            triangles.insert(triangles.end(), {a, b, c});
    };
    for (int row = 0; row + 1 < height; ++row) {
        for (int column = 0; column + 1 < width; ++column) {
            const size_t top = size_t(row) * width + column;
            const uint32_t a = atCell[top], b = atCell[top + 1];
            const uint32_t c = atCell[top + width], d = atCell[top + width + 1];
            // Split along a-d; where a corner of that diagonal is missing, along b-c.
            if (a != kNone && d != kNone) {
                join(a, c, d);
                join(a, d, b);
            } else {
                join(a, c, b);
                join(b, c, d);
            }
        }
    }
    return triangles;
}

bool tiltAngles(const ScanFacts& scan, double& aboutX, double& aboutY)
{
    if (!scan.hasTilt)
        return false;
    // As the grid's tilt compensation reads the vector.
    const double x = scan.tilt[0], y = scan.tilt[1], z = scan.tilt[2];
    const double toDegrees = 180.0 / 3.14159265358979323846;
    aboutX = std::atan2(y, std::copysign(std::sqrt(x * x + z * z), x)) * toDegrees;
    aboutY = std::atan2(z, std::sqrt(x * x + y * y)) * toDegrees;
    return true;
}

std::vector<std::pair<std::string, std::string>> stationFactLines(const StationFacts& facts)
{
    const ScanFacts& scan = facts.scan;
    std::string mode = "unknown";
    if (scan.scanMode >= 0) {
        const auto modeCode = static_cast<__QLSScanMode>(scan.scanMode);
        const int turn = scanHorizontalColumns(scanHorizontalResolution(modeCode));
        const int profile = scanGetPointsPerProfile(scanVerticalResolution(modeCode));
        mode = std::to_string(scan.scanMode);
        if (turn > 0 && profile > 0)
            mode += " (" + std::to_string(turn) + " columns a turn, " + std::to_string(profile) + " points a column)";
    }
    std::string tilt = "not measured";
    if (double aboutX = 0, aboutY = 0; tiltAngles(scan, aboutX, aboutY))
        tilt = fixed(aboutX, 3) + "\u00b0 about X, " + fixed(aboutY, 3) + "\u00b0 about Y";
    std::string gps = "none";
    if (facts.hasGps)
        gps = fixed(facts.latitude, 6) + "\u00b0, " + fixed(facts.longitude, 6) + "\u00b0, " + fixed(facts.altitude, 2) + " m";
    std::string date = "unknown";
    if (scan.startTime >= 0) {
        const std::time_t seconds = std::time_t(scan.startTime);
        std::tm utc{};
        char text[32];
        if (platform::utcTime(seconds, utc) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc) > 0)
            date = text;
    }
    std::string cameras = facts.cameras.empty() ? "none" : "";
    for (char camera : facts.cameras)
        cameras += (cameras.empty() ? "" : ", ") + std::string(1, camera);
    return {
        {"Station", facts.name},
        {"Scanner serial", scan.serialNumber.empty() ? "unknown" : scan.serialNumber},
        {"Scan mode", mode},
        {"Columns \u00d7 rows", std::to_string(scan.columns) + " \u00d7 " + std::to_string(scan.rows)},
        {"Valid points", std::to_string(scan.validPoints)},
        {"Tilt", tilt},
        {"GPS position", gps},
        {"Date", date},
        {"Cameras", cameras},
        {"Pictures", std::to_string(facts.pictures)},
    };
}

int buildStationView(platform::Workers& workers, const std::string& archivePath, ProgressState& progress, NuboAllocFunction nuboAlloc,
                     StationView& view)
{
    view = StationView();
    progress.progressStart(true, "Station view...");
    progress.progressStep(0);
    const int result = withStationArchive(archivePath, [&](QLSArchiveFileReader& archive, const std::string& folder) {
        return buildFromArchive(workers, archive, folder, progress, nuboAlloc, view);
    });
    // A view cut short shows its facts as far as they were read, and no pictures.
    if (result != kStationViewOk) {
        view.panorama = PreviewPicture();
        view.points.clear();
        view.surface.clear();
        view.coloured = false;
    }
    progress.progressStop();
    return result;
}

int readStationFacts(platform::Workers& workers, const std::string& archivePath, ProgressState& progress,
                     NuboAllocFunction nuboAlloc, StationFacts& facts)
{
    facts = StationFacts();
    progress.progressStart(true, "Station facts...");
    const int result = withStationArchive(archivePath, [&](QLSArchiveFileReader& archive, const std::string& folder) {
        return factsFromArchive(workers, archive, folder, progress, nuboAlloc, facts);
    });
    progress.progressStop();
    return result;
}
