// fuzz_seeds: writes the seed corpora of the fuzz targets into a folder, one subfolder per
// target, all made by the synthetic scanner at small sizes so that the fuzzers run fast:
// stations, raw scans of every version, grids converted from them, camera raw images of both
// header forms, calibration files, developed pictures in every format, and settings files.
#include "camera/camera_raw_header.h"
#include "camera/image_process.h"
#include "core/qls_memory_stream.h"
#include "grid/raw_to_grid.h"
#include "platform/picture_files.h"
#include "raw/raw_file_reader.h"
#include "station/ole_image.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(QLSMemoryStream& stream)
{
    Bytes bytes(static_cast<size_t>(stream.GetSize()));
    stream.Seek(QLSStream::spBegin, 0);
    if (!bytes.empty() && stream.Read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        bytes.clear();
    return bytes;
}

class SeedFolder {
public:
    SeedFolder(const std::filesystem::path& root, const char* target) : folder_(root / target)
    {
        std::filesystem::create_directories(folder_);
    }
    const std::filesystem::path& path() const { return folder_; }
    void add(const std::string& name, const Bytes& bytes)
    {
        if (bytes.empty()) {
            std::fprintf(stderr, "fuzz_seeds: no bytes for %s\n", name.c_str());
            failed = true;
            return;
        }
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static inline bool failed = false;

private:
    std::filesystem::path folder_;
};

q4sim::ScanSettings smallScan(uint32_t version, int32_t mode)
{
    q4sim::ScanSettings scan;
    scan.version = version;
    scan.mode = mode;
    scan.columns = 8;
    scan.pointsPerColumn = 16;
    // No measures below the minimum range: cut instrument blocks store none from version 14.
    scan.invalid = {0.05, 0.05, 0.05, 0.05, 0, 0.05};
    return scan;
}

Bytes rawScan(const q4sim::ScanSettings& scan)
{
    if (const char* error = q4sim::ScanModel(scan).error())
        std::fprintf(stderr, "fuzz_seeds: raw scan version %u: %s\n", scan.version, error);
    QLSMemoryStream stream;
    return q4sim::writeRawScan(scan, stream) == q4sim::kWritten ? bytesOf(stream) : Bytes();
}

Bytes gridOf(const Bytes& raw, unsigned options)
{
    QLSMemoryStream source, grid;
    source.Write(raw.data(), int64_t(raw.size()));
    source.Seek(QLSStream::spBegin, 0);
    platform::Workers callerOnly(1);
    return convertRawFileToQrlFile(callerOnly, &source, &grid, 0, options, 0, nullptr, 0, nullptr, nullptr) == 0 ? bytesOf(grid)
                                                                                                        : Bytes();
}

// Raw scans of every version, each with the reader flags and read choice the raw target takes
// first; grids of some of them for the two grid targets.
void scanSeeds(const std::filesystem::path& root)
{
    SeedFolder rawSeeds(root, "raw_scan"), gridSeeds(root, "grid_file"), nuboSeeds(root, "nubo_grid");
    const uint32_t flagChoices[] = {
        0, QLSRawFileReader::rfEqualize | QLSRawFileReader::rfScale255,
        QLSRawFileReader::rfPulseWidthIntensity | QLSRawFileReader::rfReverseColumns,
        QLSRawFileReader::rfFixedReflectance | QLSRawFileReader::rfGamma | QLSRawFileReader::rfScale65535};
    for (uint32_t version = 1; version <= 14; ++version) {
        q4sim::ScanSettings scan = smallScan(version, version % 8);
        if (version % 3 == 0) {
            scan.gps = {true, 47.5, 8.25, 410};
            scan.pose.tilted = true;
            scan.pose.aboutX = 0.01;
            scan.pose.aboutY = -0.02;
        }
        if (version % 2 == 0)
            scan.instrument.dataSize = 512;
        const Bytes raw = rawScan(scan);
        for (uint8_t read = 0; read < 4; ++read) {
            const uint32_t flags = flagChoices[(version + read) % 4];
            Bytes seed = {uint8_t(flags), uint8_t(flags >> 8), uint8_t(flags >> 16), uint8_t(flags >> 24),
                          uint8_t(read | (read == 1 ? 88 << 2 : 0))};
            seed.insert(seed.end(), raw.begin(), raw.end());
            rawSeeds.add("v" + std::to_string(version) + "-read" + std::to_string(read) + ".seed", raw.empty() ? raw : seed);
        }
        if (version % 4 == 2 || version == 14) {
            const std::string name = "v" + std::to_string(version);
            const Bytes coords = gridOf(raw, 0), records = gridOf(raw, kRawToGridRawRecords | kRawToGridInterpolate);
            gridSeeds.add(name + "-coords.q4s", coords);
            gridSeeds.add(name + "-raw-records.q4s", records);
            nuboSeeds.add(name + "-coords.q4s", coords);
        }
    }
}

// Keeps the developed image as a picture.
class Developer : public QLSImageProcessor {
public:
    int rgb(void* pixels, int size, int width, int height, const __QLSImageProcessOptions&) override
    {
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + size);
        return 1;
    }
    platform::RgbImage image;
};

platform::RgbImage develop(const Bytes& cameraRaw)
{
    QLSMemoryStream stream;
    stream.Write(cameraRaw.data(), int64_t(cameraRaw.size()));
    stream.Seek(QLSStream::spBegin, 0);
    __QLSRawImageHeader header;
    Developer developer;
    if (cameraRawReadHeader(stream, header) != 0)
        return {};
    Bytes mosaic(header.dataSize);
    stream.Read(mosaic.data(), int64_t(mosaic.size()));
    __QLSImageProcessOptions options;
    cameraRawHeaderToOptions(header, options);
    imageProcess(mosaic.data(), int(mosaic.size()), header.width, header.height, &developer, options);
    return developer.image;
}

void pictureSeeds(SeedFolder& pictures, const std::string& name, const Bytes& cameraRaw)
{
    const platform::RgbImage image = develop(cameraRaw);
    const platform::PictureFormat formats[] = {platform::PictureFormat::Jpeg, platform::PictureFormat::Png,
                                               platform::PictureFormat::Tiff};
    const char* extensions[] = {".jpeg", ".png", ".tiff"};
    for (int i = 0; i < 3; ++i) {
        Bytes encoded;
        if (platform::encodePicture(image, formats[i], encoded) != 0)
            encoded.clear();
        pictures.add(name + extensions[i], encoded);
    }
    // BMP through the library's picture, as rectification writes it.
    const std::filesystem::path jpeg = pictures.path() / (name + ".jpeg");
    const auto loaded = ImageIO::TOLEImage::LoadPicture(jpeg.string(), 0);
    if (!loaded || loaded->SavePictureAsWindowsBMP((pictures.path() / (name + ".bmp")).string()) != 0)
        pictures.add(name + ".bmp", {});
}

// Stations with and without pictures, and their camera raw images, calibration files and
// developed pictures.
void stationSeeds(const std::filesystem::path& root)
{
    SeedFolder archives(root, "archive"), cameraRaws(root, "camera_raw"), calibrations(root, "calibration"),
        pictures(root, "picture");
    for (int form = 1; form <= 2; ++form) {
        q4sim::StationSettings station;
        station.scan = smallScan(14, 6);
        station.scan.instrument.dataSize = 256;
        station.pictures.perCamera = form;
        station.pictures.cameras = form == 1 ? "UD" : "UDE";
        station.pictures.width = 24;
        station.pictures.height = 16;
        station.pictures.headerForm = form;
        station.pictures.checkerSize = 0.5;
        QLSMemoryStream archive;
        const auto entries = q4sim::stationEntries(station);
        archives.add("station-form" + std::to_string(form) + ".q4a",
                     q4sim::packStation(station, entries, archive) == q4sim::kWritten ? bytesOf(archive) : Bytes());
        for (const q4sim::StationEntry& entry : entries) {
            QLSMemoryStream stream;
            const Bytes bytes = entry.write(stream) == q4sim::kWritten ? bytesOf(stream) : Bytes();
            const std::string extension = entry.name.substr(entry.name.rfind('.'));
            if (extension == ".q4i") {
                cameraRaws.add(entry.name, bytes);
                pictureSeeds(pictures, entry.name.substr(0, entry.name.size() - 4), bytes);
            } else if (extension == ".cal") {
                calibrations.add(std::to_string(form) + "-" + entry.name, bytes);
            }
        }
    }
    q4sim::StationSettings bare;
    bare.scan = smallScan(9, 2);
    QLSMemoryStream archive;
    archives.add("station-bare.q4a", q4sim::writeStation(bare, archive) == q4sim::kWritten ? bytesOf(archive) : Bytes());
}

void iniSeeds(const std::filesystem::path& root)
{
    SeedFolder ini(root, "ini");
    const char* texts[] = {
        "[Options]\r\nFormat=LAS\r\nOutputFolder=/data/out\r\n\r\n[Support]\r\nEnabled=1\r\n",
        "\xEF\xBB\xBF; settings\n[Q410PS300000]\nOrder=3\nCoefficients=0,15;2,5\n[Empty]\n",
        "key=before any section\n[ Spaced ]\n  Key = value with = sign \n[Options\nFormat=XYZ\r\n",
    };
    int number = 0;
    for (const char* text : texts) {
        const std::string bytes = text;
        ini.add("settings" + std::to_string(++number) + ".ini", Bytes(bytes.begin(), bytes.end()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    scanSeeds(root);
    stationSeeds(root);
    iniSeeds(root);
    return SeedFolder::failed ? 1 : 0;
}
