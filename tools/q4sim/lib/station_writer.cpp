// Station archives of the synthetic scanner.
#include "tools/q4sim/lib/station_writer.h"

#include "archive/archive_builder.h"
#include "core/qls_file_stream.h"
#include "core/qls_memory_stream.h"
#include "tools/q4sim/lib/calibration_writer.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <cmath>
#include <memory>

namespace q4sim {

namespace {

// Entries up to this size are made in memory; larger ones (big raw scans) on disk.
constexpr int64_t kInMemoryLimit = 32 << 20;
// Buffer size for each QLSFileStream, both the temporary scratch files and the output file.
constexpr uint64_t kFileBufferSize = 1 << 20;
// How many matches referenceMatches is asked for in each camera calibration.
constexpr int kReferenceMatches = 8;

// Rounds half away from zero, so 1.2345 m becomes "1235".
std::string millimetres(double metres) { return std::to_string(std::llround(metres * 1000)); }

// INI-style sections with CRLF line ends. File names the raw scan entry that stationEntries adds
// as name + ".q4r". Passes is the effective count, so a 0 in the settings is written as the mode's
// count.
std::string scanNotes(const StationSettings& settings)
{
    const ScanSettings& s = settings.scan;
    return "[Station]\r\nName=" + settings.name + "\r\nSerial=" + s.serialNumber + "\r\n[Scan]\r\nFile=" + settings.name +
           ".q4r\r\nVersion=" + std::to_string(s.version) + "\r\nScanMode=" + std::to_string(s.mode) +
           "\r\nColumns=" + std::to_string(s.columns) + "\r\nPointsPerColumn=" + std::to_string(s.pointsPerColumn) +
           "\r\nPasses=" + std::to_string(s.effectivePasses()) + "\r\nSeed=" + std::to_string(s.seed) + "\r\n";
}

std::string stationNotes(const StationSettings& settings)
{
    const Scene& scene = settings.scan.scene;
    // Both the size and the scanner position are taken relative to roomMin, so the position is
    // reported from the room's min corner.
    const Vec3 size = scene.roomMax - scene.roomMin, at = settings.scan.pose.position - scene.roomMin;
    return "Synthetic station " + settings.name + "\r\nRoom " + millimetres(size.x) + " x " + millimetres(size.y) + " x " +
           millimetres(size.z) + " mm with " + std::to_string(scene.obstacles.size()) + " obstacles\r\nScanner at " +
           millimetres(at.x) + ", " + millimetres(at.y) + ", " + millimetres(at.z) + " mm from the room's corner\r\n";
}

// The size is known before writing, which lets packStation choose memory or disk. The writer owns
// the moved text and returns kWriteFailed unless every byte is written.
StationEntry textEntry(std::string name, std::string text)
{
    const int64_t size = int64_t(text.size());
    return {std::move(name), size, [text = std::move(text)](QLSStream& out) {
                return out.Write(text.data(), int64_t(text.size())) == int64_t(text.size()) ? kWritten : kWriteFailed;
            }};
}

void addPictures(const StationSettings& settings, const ScanModel& model, std::vector<StationEntry>& entries)
{
    const PictureSettings& pictures = settings.pictures;
    // A shared copy of the settings keeps the deferred picture writers independent of the caller's
    // object, since they run later in packStation.
    auto station = std::make_shared<const StationSettings>(settings);
    std::vector<StationEntry> calibrations;
    for (char letter : pictures.cameras) {
        const CameraModel camera = CameraModel::standard(letter, pictures.width, pictures.height);
        for (int32_t pan : panPositions(pictures.perCamera))
            entries.push_back({pictureName(settings.name, letter, pan) + ".q4i", cameraRawImageSize(pictures),
                               [station, camera, pan](QLSStream& out) {
                                   const ScanSettings& scan = station->scan;
                                   return writeCameraPicture(camera, scan.scene, scan.pose, pan, station->pictures, out);
                               }});
        // The calibration refers to the reference pan's picture under a .jpeg name, while the
        // picture entries are named .q4i.
        const std::string reference = pictureName(settings.name, letter, camera.referencePan) + ".jpeg";
        // Calibration text is built now, not deferred. Calibrations are collected apart and
        // appended after every picture entry.
        calibrations.push_back(textEntry(calibrationFileName(letter, settings.scan.serialNumber),
                                         calibrationXml(camera, settings.scan.pose, reference,
                                                        referenceMatches(camera, model, kReferenceMatches))));
    }
    entries.insert(entries.end(), calibrations.begin(), calibrations.end());
}

// The entries' streams and temporary files, removed whatever happens.
class Scratch {
public:
    ~Scratch()
    {
        // Streams are destroyed before their files are removed, so no temporary file is still open
        // when it is deleted.
        streams_.clear();
        for (const std::string& path : files_)
            QLSFileStream::remove(path.c_str());
    }

    // Example: a 40 MiB entry exceeds the 32 MiB limit and goes to disk. The method returns null
    // when no temporary name is available or opening fails. A name already recorded is still
    // removed by the destructor.
    QLSStream* make(int64_t size)
    {
        if (size <= kInMemoryLimit) {
            streams_.push_back(std::make_unique<QLSMemoryStream>(uint64_t(size)));
            return streams_.back().get();
        }
        const qlsCore::QLSString path = QLSFileStream::getTempFileName();
        if (path.IsEmpty())
            return nullptr;
        files_.emplace_back(path.getCString());
        auto file = std::make_unique<QLSFileStream>(kFileBufferSize);
        if (file->Open(path, QLSFileStream::ofCreateAlways | QLSFileStream::ofReadWrite) != 0)
            return nullptr;
        streams_.push_back(std::move(file));
        return streams_.back().get();
    }

private:
    std::vector<std::unique_ptr<QLSStream>> streams_;
    std::vector<std::string> files_;
};

} // namespace

std::vector<StationEntry> stationEntries(const StationSettings& settings)
{
    std::vector<StationEntry> entries;
    // One ScanModel is shared by the deferred raw scan writer and by addPictures for its reference
    // matches.
    auto model = std::make_shared<ScanModel>(settings.scan);
    entries.push_back({settings.name + ".q4r", rawScanSize(settings.scan),
                       [model](QLSStream& out) { return writeRawScan(*model, out); }});
    entries.push_back(textEntry(settings.name + ".q4m", scanNotes(settings)));
    entries.push_back(textEntry(settings.name + ".txt", stationNotes(settings)));
    // Pictures are added only when perCamera > 0 and checkPictureSettings returns null. Otherwise
    // they are silently left out.
    if (settings.pictures.perCamera > 0 && !checkPictureSettings(settings.pictures))
        addPictures(settings, *model, entries);
    return entries;
}

int packStation(const StationSettings& settings, const std::vector<StationEntry>& entries, QLSStreamer& out)
{
    // Declared before the builder so it is destroyed after it. The builder holds the scratch
    // stream pointers until SaveTo.
    Scratch scratch;
    QLSArchiveFileBuilder builder;
    builder.UniqueID(settings.uniqueId);
    builder.SetSource(settings.source.c_str());
    builder.SetTarget(settings.target.c_str());
    for (const StationEntry& entry : entries) {
        QLSStream* stream = scratch.make(entry.size);
        if (!stream)
            return kCreateFailed;
        // Each entry is written into its own stream, then synced and rewound so the builder reads
        // it from the start. The first failing code is returned and nothing is saved.
        const int result = entry.write(*stream);
        if (result != kWritten)
            return result;
        if (stream->Sync() < 0 || stream->SetPosition(0) != 0)
            return kWriteFailed;
        if (builder.Add(stream, entry.name.c_str(), "") < 0)
            return kArchiveFailed;
    }
    return builder.SaveTo(&out) == 0 ? kWritten : kArchiveFailed;
}

int writeStation(const StationSettings& settings, QLSStreamer& out)
{
    // Rejects bad picture settings here, where stationEntries would only drop the pictures.
    if (checkPictureSettings(settings.pictures))
        return kBadSettings;
    return packStation(settings, stationEntries(settings), out);
}

int writeStationFile(const StationSettings& settings, const char* path)
{
    // Both checks run before the file is created, so bad settings leave no file behind.
    if (ScanModel(settings.scan).error() || checkPictureSettings(settings.pictures))
        return kBadSettings;
    QLSFileStream file(kFileBufferSize);
    if (file.Open(path, QLSFileStream::ofCreateAlways | QLSFileStream::ofWrite) != 0)
        return kCreateFailed;
    const int result = writeStation(settings, file);
    // A close failure only replaces success; an earlier error code is kept.
    return file.Close() < 0 && result == kWritten ? kWriteFailed : result;
}

} // namespace q4sim
