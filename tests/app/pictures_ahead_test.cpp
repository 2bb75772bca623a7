// Pictures developed on a thread of their own while the raw scan converts: what the thread hands
// over is what the conversion would have developed, a picture it cannot develop is left to the
// conversion, and a stop leaves neither a thread nor a file. The whole conversion, with the
// thread (two cores) and without it (one), gives the same outputs and the same report.
#include "app/driver/conversion_driver.h"
#include "app/driver/pictures_ahead.h"
#include "archive/archive_reader.h"
#include "camera/camera_raw_to_jpeg.h"
#include "core/qls_file_stream.h"
#include "core/qls_memory_stream.h"
#include "recording_host.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using testing_support::readText;
using testing_support::ScopedVariable;
using testing_support::TempDir;

constexpr const char* kStation = "Station001";

std::string pictureEntry(char camera, int position)
{
    return q4sim::pictureName(kStation, camera, q4sim::panPositions(3)[size_t(position)]) + ".q4i";
}

// Pictures of the form that balances white and stretches contrast; the second D picture is cut
// off in the middle of its mosaic, so it cannot be developed.
std::string writeStationWithADamagedPicture(const TempDir& folder)
{
    q4sim::StationSettings station;
    station.scan.columns = 400;
    station.scan.pointsPerColumn = 100;
    station.pictures.perCamera = 3;
    station.pictures.width = 320;
    station.pictures.height = 240;
    station.pictures.headerForm = 2;
    std::vector<q4sim::StationEntry> entries = q4sim::stationEntries(station);
    for (q4sim::StationEntry& entry : entries) {
        if (entry.name != pictureEntry('D', 1))
            continue;
        entry.write = [whole = entry.write](QLSStream& out) {
            QLSMemoryStream full;
            if (const int result = whole(full); result < 0)
                return result;
            std::vector<uint8_t> half(size_t(full.GetSize() / 2));
            full.SetPosition(0);
            full.Read(half.data(), int64_t(half.size()));
            return out.Write(half.data(), int64_t(half.size())) == int64_t(half.size()) ? 0 : -1;
        };
        entry.size /= 2;
    }
    const std::string path = folder.file("station.q4a");
    QLSFileStream file;
    EXPECT_EQ(file.Open(path.c_str(), QLSFileStream::ofCreateAlways | QLSFileStream::ofWrite), 0);
    EXPECT_EQ(q4sim::packStation(station, entries, file), 0);
    EXPECT_EQ(file.Close(), 0);
    return path;
}

int threadsOfThisProcess()
{
    int threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

struct PictureEntries {
    std::vector<PicturesAhead::Entry> all;
    std::map<std::string, std::string> developedBytes;  // by entry name, the good ones
};

// Every picture entry of the archive, and what developing each good one directly gives.
PictureEntries pictureEntriesOf(const std::string& archivePath, const TempDir& scratch)
{
    PictureEntries pictures;
    QLSFileStream file;
    EXPECT_EQ(file.Open(archivePath.c_str(), QLSFileStream::ofRead), 0);
    QLSArchiveFileReader archive(&file);
    EXPECT_EQ(archive.Read(), 0);
    for (int index = 0; index < archive.GetFileCount(); ++index) {
        const std::string name = archive.GetFileName(index);
        if (!name.ends_with(".q4i"))
            continue;
        pictures.all.push_back({index, name});
        const std::string path = scratch.file(name + ".jpeg");
        if (cameraRawToJpeg(archive.GetStream(index), path.c_str()) == 1)
            pictures.developedBytes[name] = readText(path);
    }
    return pictures;
}

// The files the run's thread has finished, in its private folder under tmp.
size_t picturesFinishedIn(const TempDir& tmp)
{
    size_t finished = 0;
    for (const auto& folder : std::filesystem::directory_iterator(tmp.path()))
        for (const auto& file : std::filesystem::directory_iterator(folder.path()))
            finished += file.path().extension() == ".jpeg" ? 1 : 0;
    return finished;
}

TEST(PicturesAhead, HandsOverWhatTheConversionWouldDevelopAndLeavesTheDamagedPictureToIt)
{
    const TempDir sources, scratch, tmp;
    const std::string archive = writeStationWithADamagedPicture(sources);
    const PictureEntries pictures = pictureEntriesOf(archive, scratch);
    ASSERT_EQ(pictures.all.size(), 6u);
    ASSERT_EQ(pictures.developedBytes.size(), 5u) << "one picture is cut short";

    const ScopedVariable privateTemporaryFolder("TMPDIR", tmp.path().c_str());
    platform::Workers workers(2);
    const int threadsBefore = threadsOfThisProcess();
    PicturesAhead ahead;
    ASSERT_TRUE(ahead.start(workers, archive, pictures.all));
    // Every picture finished first, so that each answer below is the thread's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (picturesFinishedIn(tmp) < pictures.developedBytes.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const PicturesAhead::Entry& entry : pictures.all) {
        const std::string developed = ahead.take(entry.index, entry.name);
        const auto expected = pictures.developedBytes.find(entry.name);
        if (expected == pictures.developedBytes.end()) {
            EXPECT_EQ(developed, "") << entry.name << " cannot be developed";
            continue;
        }
        ASSERT_FALSE(developed.empty()) << entry.name;
        EXPECT_TRUE(readText(developed) == expected->second) << entry.name << ": not the direct development's bytes";
        EXPECT_EQ(ahead.take(entry.index, entry.name), "") << entry.name << ": answered once only";
    }
    EXPECT_EQ(ahead.take(0, pictures.all.front().name), "") << "an index the name does not stand at";
    ahead.stop();
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the private folder is removed with what was not taken";
}

TEST(PicturesAhead, AStopRightAfterTheStartLeavesNoThreadAndNoFile)
{
    const TempDir sources, scratch, tmp;
    const std::string archive = writeStationWithADamagedPicture(sources);
    const PictureEntries pictures = pictureEntriesOf(archive, scratch);
    const ScopedVariable privateTemporaryFolder("TMPDIR", tmp.path().c_str());
    platform::Workers workers(2);
    const int threadsBefore = threadsOfThisProcess();
    {
        PicturesAhead ahead;
        ASSERT_TRUE(ahead.start(workers, archive, pictures.all));
        // A second start stops the first run before it begins its own, so the one helper is free again.
        ASSERT_TRUE(ahead.start(workers, archive, pictures.all));
        ahead.stop();
        EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
        EXPECT_EQ(ahead.take(pictures.all.front().index, pictures.all.front().name), "") << "a stopped run hands nothing";
        ASSERT_TRUE(ahead.start(workers, archive, pictures.all));
    }  // the destructor stops the run under way
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// What the host was told, in order, with the output folder's path left out.
struct OrderedHost : RecordingHost {
    explicit OrderedHost(std::string outputFolder) : folder(std::move(outputFolder)) {}
    std::string relative(const std::string& text) const
    {
        std::string result = text;
        for (size_t at = result.find(folder); at != std::string::npos; at = result.find(folder))
            result.replace(at, folder.size(), "<out>");
        return result;
    }
    void ShowProgress(const ProgressPanel& panel) override
    {
        RecordingHost::ShowProgress(panel);
        if (log.empty() || log.back() != "label " + panel.label)
            log.push_back("label " + panel.label);
    }
    void ItemFailedWithCodes(const std::string& item, const std::string& what, const FailureCodes& codes) override
    {
        RecordingHost::ItemFailedWithCodes(item, what, codes);
        log.push_back("failed " + item + ": " + relative(what) + " " + std::to_string(codes.result) + " " +
                      std::to_string(codes.systemError));
    }
    void OutputWritten(const std::string& path, bool pointCloud) override
    {
        RecordingHost::OutputWritten(path, pointCloud);
        log.push_back("written " + relative(path));
    }
    bool StopRequested() override
    {
        const bool stop = RecordingHost::StopRequested();
        if (stop && !stopSeen)
            log.push_back("stop");
        stopSeen = stopSeen || stop;
        return stop;
    }
    std::string folder;
    std::vector<std::string> log;
    bool stopSeen = false;
};

struct ConversionRun {
    std::vector<std::string> log;
    int eventRounds = 0;
    std::map<std::string, std::string> outputs;  // by name, the bytes
    bool temporaryFilesLeft = false;
    int threadsAfter = 0;
};

ConversionRun convert(const std::string& archive, CloudFormat format, const char* threads, int stopAfterEventRounds = -1)
{
    const TempDir outputs, tmp, overrides;
    const ScopedVariable threadCount("QRL_THREADS", threads);
    const ScopedVariable privateTemporaryFolder("TMPDIR", tmp.path().c_str());
    ConverterState state;
    FileLists lists;
    OrderedHost host(outputs.path());
    host.stopAfterEventRounds = stopAfterEventRounds;
    ConversionDriver driver(state, lists, host, ValueOverrides(overrides.path()));
    lists.AddItem(archive, -1);
    lists.selectMain(0, false);
    state.batchMode = true;
    state.options.cloudFormat = format;
    state.options.writePictures = true;
    driver.ConvertMainList(true, outputs.path());
    ConversionRun run{host.log, host.eventRounds, {}, false, threadsOfThisProcess()};
    for (const auto& file : std::filesystem::directory_iterator(outputs.path()))
        run.outputs[file.path().filename().string()] = readText(file.path().string());
    run.temporaryFilesLeft = !std::filesystem::is_empty(tmp.path());
    return run;
}

TEST(PicturesAheadInTheConversion, OutputsAndReportAreThoseOfOneCore)
{
    const TempDir sources;
    const std::string archive = writeStationWithADamagedPicture(sources);
    for (const auto& [format, name] : {std::pair{CloudFormat::LAS, "LAS"}, std::pair{CloudFormat::XYZI, "XYZI"},
                                       std::pair{CloudFormat::Q4S, "Q4S"}}) {
        const int threadsBefore = threadsOfThisProcess();
        const ConversionRun one = convert(archive, format, "1");
        const ConversionRun two = convert(archive, format, "2");
        EXPECT_EQ(two.log, one.log) << name;
        EXPECT_EQ(two.eventRounds, one.eventRounds) << name;
        EXPECT_EQ(two.outputs.size(), one.outputs.size()) << name;
        for (const auto& [file, bytes] : one.outputs)
            EXPECT_TRUE(two.outputs.count(file) && two.outputs.at(file) == bytes) << name << ": " << file;
        EXPECT_FALSE(two.temporaryFilesLeft) << name;
        // The driver's one helper waits for its next loop; nothing else of the run is left.
        EXPECT_EQ(two.threadsAfter, threadsBefore + 1) << name;
        // Five pictures developed, the damaged one reported once as the development's failure.
        EXPECT_EQ(std::count_if(one.outputs.begin(), one.outputs.end(),
                                [](const auto& output) { return output.first.ends_with(".jpeg"); }),
                  5)
            << name;
        // Reported where it is developed: for the library's export (LAS) and as an output.
        const std::string damaged = pictureEntry('D', 1);
        EXPECT_EQ(std::count_if(two.log.begin(), two.log.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("failed station.q4a: " + damaged +
                                                            ": the camera image could not be developed");
                                }),
                  format == CloudFormat::LAS ? 2 : 1)
            << name;
    }
}

TEST(PicturesAheadInTheConversion, AStopWhileTheScanConvertsLeavesNoThreadNoOutputAndNoTemporaryFile)
{
    const TempDir sources;
    const std::string archive = writeStationWithADamagedPicture(sources);
    for (const auto& [format, name] : {std::pair{CloudFormat::LAS, "LAS"}, std::pair{CloudFormat::XYZI, "XYZI"}}) {
        const int threadsBefore = threadsOfThisProcess();
        // Rounds: the loop's start, the archive's, the scan's first steps; the stop comes inside the scan.
        const ConversionRun stopped = convert(archive, format, "2", 4);
        EXPECT_EQ(stopped.log, convert(archive, format, "1", 4).log) << name;
        ASSERT_TRUE(std::find(stopped.log.begin(), stopped.log.end(), "stop") != stopped.log.end()) << name;
        EXPECT_TRUE(stopped.outputs.empty()) << name << ": " << stopped.outputs.begin()->first;
        EXPECT_FALSE(stopped.temporaryFilesLeft) << name;
        EXPECT_EQ(stopped.threadsAfter, threadsBefore + 1) << name << ": more than the driver's one helper";
        EXPECT_EQ(std::count_if(stopped.log.begin(), stopped.log.end(),
                                [](const std::string& line) { return line.starts_with("failed"); }),
                  0)
            << name << ": a stop is no failure";
    }
}

} // namespace
