// Export through the point cloud library, driven against a stand-in library that records its
// calls and writes its outputs where the real one does: order of the calls, progress ranges,
// the private temporary folder and its removal, outputs put in place, GPS lines, failures.
#include "app/driver/cloud_export.h"
#include "app/driver/file_copy.h"
#include "app/driver/output_names.h"
#include "platform/file_system.h"
#include "recording_host.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using testing_support::readText;

// Keeps only the low byte of each UTF-16 unit, so only text whose units are below 256 comes
// through unchanged; null gives an empty string.
std::string narrow(const char16_t* text)
{
    std::string result;
    for (; text != nullptr && *text != 0; ++text)
        result += static_cast<char>(*text);
    return result;
}

// The library writes into a hidden folder inside the output folder (the outputs' file system),
// which is gone once the export is done.
void expectHiddenFolderOf(const std::string& folder, const std::string& outputs)
{
    // Two steps up from folder must reach outputs. For a folder named with a trailing delimiter,
    // such as "out/.QrlManager-export.x/", the first parent_path drops only the empty last
    // element.
    const std::filesystem::path path = std::filesystem::path(folder).parent_path();
    EXPECT_EQ(path.parent_path().string(), outputs) << folder;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(path.filename().string().rfind(".QrlManager-export.", 0), 0u) << folder;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

std::set<std::string> folderNames(const std::string& folder)
{
    const platform::FolderListing listing = platform::listFolder(folder);
    return {listing.names.begin(), listing.names.end()};
}

class FakeCloud : public IQrlPointCloud, public IQrlStructuredExport {
public:
    // Only the structured-export interface is handed out, and the query is logged so the call
    // order checks include it.
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (iid != IID_IQrlStructuredExport)
            return E_NOINTERFACE;
        *out = static_cast<IQrlStructuredExport*>(this);
        return answer("QueryInterface");
    }
    // A fixed count: the fake lives as long as the fixture and is never freed through reference
    // counting.
    ULONG AddRef() override { return 2; }
    // Each release is logged rather than freeing anything, so the tests can count releases; the
    // E57 test expects two.
    ULONG Release() override
    {
        calls.push_back("Release");
        return 0;
    }
    HRESULT LoadCalibrationFiles(const QrlLoadCalFilesParams* params) override
    {
        // The third slot is expected to hold only the run's folder.
        calibrationFiles = {narrow(params->CalFileU), narrow(params->CalFileD), narrow(params->CalFileE)};
        loadMatches = params->LoadMatches;
        return answer("LoadCalibrationFiles");
    }
    HRESULT DestroyCalibrationData() override { return answer("DestroyCalibrationData"); }
    int32_t CalibrationDataIsLoaded(int32_t) override { return 0; }
    IQrlCalibrationFile* GetCalibrationData(char16_t) override { return nullptr; }
    HRESULT OpenPointCloudFile(const char16_t* path, const NuboProgressCBDef* progress) override
    {
        gridPath = narrow(path);
        record(progress);
        return answer("OpenPointCloudFile");
    }
    HRESULT ClosePointCloudFile() override { return answer("ClosePointCloudFile"); }
    int32_t PointCloudFileIsOpen() override { return 1; }
    int32_t GetSerialNumberFromPointCloudFile(char*) override { return 0; }
    // The coordinates are written whether or not a position is reported; only the return value
    // follows hasGps. These values are the ones expected in GPSCoords.csv.
    int32_t GetGPSCoordinates(double* lat, double* lon, double* alt) override
    {
        calls.push_back("GetGPSCoordinates");
        *lat = 46.5197;
        *lon = 6.6323;
        *alt = 372.25;
        return hasGps ? 1 : 0;
    }
    HRESULT AutoLoadUnrectifiedImages(const char16_t* folder, const NuboProgressCBDef* progress) override
    {
        picturesFolder = narrow(folder);
        // The contents are captured at call time because the driver removes the folder before the
        // test can look at it.
        picturesFolderContents = folderNames(picturesFolder);
        record(progress);
        return answer("AutoLoadUnrectifiedImages");
    }
    // Both rectified-image calls refuse, so a run that relied on them would fail visibly.
    HRESULT AutoLoadRectifiedImages(const char16_t*, const NuboProgressCBDef*) override { return E_FAIL; }
    HRESULT RectifyImages(const NuboProgressCBDef*) override { return E_FAIL; }
    HRESULT SetReferenceImageForColorCalibration(const char16_t* path) override
    {
        referenceWasNull = path == nullptr;
        return answer("SetReferenceImageForColorCalibration");
    }
    HRESULT ColorizeFromImages(const QrlPointCloudColorizeFromImagesParams* params) override
    {
        // The colouring call and each export push their tilt flag, so one export gives two
        // entries.
        applyTilt.push_back(params->ApplyTilt);
        useRectified = params->UseRectifiedImages;
        record(params->Progress);
        return answer("ColorizeFromImages");
    }
    HRESULT ExportPointCloudFile_Normal_AsLAS(const QrlPointCloudToLASParams* params) override
    {
        applyTilt.push_back(params->ApplyTilt);
        lasFlags = {params->IncludeColor, params->IntensityAsColor};
        record(params->Progress);
        const HRESULT result = answer("ExportPointCloudFile_Normal_AsLAS");
        if (result == S_OK)
            std::ofstream(outputPath(params->OutputFolder, ".las")) << "LAS " << ++exports;
        return result;
    }
    HRESULT ExportPointCloudFile_Normal_AsXYZ(int32_t format, int32_t tilt, const char16_t* folder,
                                              const NuboProgressCBDef* progress) override
    {
        textFormat = format;
        applyTilt.push_back(tilt);
        record(progress);
        const HRESULT result = answer("ExportPointCloudFile_Normal_AsXYZ");
        if (result == S_OK)
            std::ofstream(outputPath(folder, ".xyz")) << "XYZ " << format;
        return result;
    }

    // LAZ records its progress range but writes no file and no tilt flag.
    HRESULT ExportPointCloudFile_Normal_AsLAZ(const QrlPointCloudToLASParams* params) override
    {
        record(params->Progress);
        return answer("ExportPointCloudFile_Normal_AsLAZ");
    }
    HRESULT ExportPointCloudFile_Normal_AsE57(const QrlPointCloudToE57Params* params) override
    {
        applyTilt.push_back(params->ApplyTilt);
        e57Flags = {params->IncludeColor, params->IncludeGPS};
        record(params->Progress);
        const HRESULT result = answer("ExportPointCloudFile_Normal_AsE57");
        if (result == S_OK)
            std::ofstream(outputPath(params->OutputFolder, ".e57")) << "E57 " << ++exports;
        return result;
    }

    HRESULT SetCampaignPose(const double* pose) override
    {
        // A 4×4 pose is passed as 16 doubles and copied for an element-by-element comparison.
        campaignPose.assign(pose, pose + 16);
        return answer("SetCampaignPose");
    }
    // The campaign-wide exports are not expected in these runs; they refuse.
    HRESULT ExportCampaignE57(const char16_t* const*, int32_t, const char16_t*) override { return E_FAIL; }
    HRESULT ExportMergedCloud(const char16_t* const*, int32_t, double, int32_t, const char16_t*) override
    {
        return E_FAIL;
    }

    // Where the library writes: the grid's name in folder, or beside the grid without one.
    std::string outputPath(const char16_t* folder, const char* extension)
    {
        // A null folder and an empty one both mean the output goes beside the grid.
        const std::string named = folder == nullptr ? std::string() : narrow(folder);
        // Every export's folder is recorded so the tests can check that it is the hidden folder
        // inside the outputs.
        exportFolders.push_back(named);
        return named.empty() ? changeFileExt(gridPath, extension)
                             : withTrailingDelimiter(named) + changeFileExt(fileNameOf(gridPath), extension);
    }

    // The call whose name matches answers E_FAIL; every other call answers S_OK.
    std::string failingCall;
    bool hasGps = true;
    std::vector<double> campaignPose;

    std::vector<std::string> calls;
    std::vector<std::pair<int, int>> ranges;
    std::vector<std::string> calibrationFiles;
    int loadMatches = 0;
    std::string gridPath;
    std::string picturesFolder;
    std::set<std::string> picturesFolderContents;
    bool referenceWasNull = false;
    std::vector<int> applyTilt;
    int useRectified = -1;
    std::pair<int, int> lasFlags;
    std::pair<int, int> e57Flags;
    int textFormat = 0;
    std::vector<std::string> exportFolders;  // the folders the exports were asked to write into
    int exports = 0;

private:
    // Logs the call, so that fake.calls holds the full order, including calls that fail.
    HRESULT answer(const char* call)
    {
        calls.push_back(call);
        return failingCall == call ? E_FAIL : S_OK;
    }
    // Calls without a progress structure leave no entry, so ranges lists only the steps that
    // report progress.
    void record(const NuboProgressCBDef* progress)
    {
        if (progress != nullptr)
            ranges.emplace_back(progress->RangeStart, progress->RangeEnd);
    }
};

// A global, because the allocation function is a plain function pointer with no context; null
// makes every allocation fail.
FakeCloud* theFake = nullptr;

// Only the point-cloud interface can be allocated, and it is handed out without an added
// reference.
HRESULT fakeAlloc(const GUID* iid, void** out)
{
    if (theFake == nullptr || *iid != IID_IQrlPointCloud)
        return E_FAIL;
    *out = static_cast<IQrlPointCloud*>(theFake);
    return S_OK;
}

// Members are built in declaration order: TMPDIR points at tmp before the driver exists, and the
// driver's state, lists and host are built before it and destroyed after it.
struct CloudExportFixture : ::testing::Test {
    testing_support::TempDir sources;
    testing_support::TempDir outputs;
    testing_support::TempDir tmp;  // the system's temporary folder for the run
    // The run's temporary folder must therefore land inside tmp, where the tests can check that it
    // is created and then removed.
    testing_support::ScopedVariable tmpdir{"TMPDIR", tmp.path().c_str()};
    FakeCloud fake;
    ConverterState state;
    FileLists lists;
    RecordingHost host;
    ConversionDriver driver{state, lists, host, ValueOverrides(sources.path()), fakeAlloc};

    void SetUp() override
    {
        // Cleared again in TearDown, so no later test can reach a fake that no longer exists.
        theFake = &fake;

        // A small station with two pictures per camera, enough to give the picture files the tests
        // expect by name.
        q4sim::StationSettings station;
        station.scan.columns = 16;
        station.scan.pointsPerColumn = 20;
        station.pictures.perCamera = 2;
        station.pictures.width = 64;
        station.pictures.height = 48;
        ASSERT_EQ(q4sim::writeStationFile(station, sources.file("station.q4a").c_str()), 0);
        ASSERT_EQ(lists.AddItem(sources.file("station.q4a"), -1), 0);
        lists.selectMain(0, false);
        state.batchMode = true;
    }
    void TearDown() override { theFake = nullptr; }
};

TEST_F(CloudExportFixture, LasJobCallsTheLibraryInOrderAndCleansUp)
{
    state.options.cloudFormat = CloudFormat::LAS;
    driver.ConvertMainList(true, outputs.path());

    // Release comes last, after the export; the calls that get progress are open, picture loading,
    // colouring and export.
    const std::vector<std::string> expectedCalls = {
        "LoadCalibrationFiles", "OpenPointCloudFile", "GetGPSCoordinates", "AutoLoadUnrectifiedImages",
        "SetReferenceImageForColorCalibration", "ColorizeFromImages", "ExportPointCloudFile_Normal_AsLAS", "Release"};
    EXPECT_EQ(fake.calls, expectedCalls);
    // The four calls with progress split the bar from 30 to 100 in the order they run.
    const std::vector<std::pair<int, int>> expectedRanges = {{30, 40}, {40, 60}, {60, 80}, {80, 100}};
    EXPECT_EQ(fake.ranges, expectedRanges);
    EXPECT_EQ(fake.loadMatches, 1);
    EXPECT_TRUE(fake.referenceWasNull);
    EXPECT_EQ(fake.useRectified, 0);
    // Both the colouring and the export were asked to apply the tilt.
    EXPECT_EQ(fake.applyTilt, (std::vector<int>{1, 1}));
    // Colour is included, and intensity is not used as colour.
    EXPECT_EQ(fake.lasFlags, (std::pair<int, int>{1, 0}));
    ASSERT_EQ(fake.exportFolders.size(), 1u);
    expectHiddenFolderOf(fake.exportFolders[0], outputs.path());

    // A folder of the run's own inside the temporary folder, holding the grid, the pictures as
    // JPEG and the calibration files; gone afterwards.
    const std::string folder = fake.picturesFolder;
    // The folder starts with tmp and "/" and is longer than that, so it is a folder of the run's
    // own, not tmp itself.
    ASSERT_EQ(folder.rfind(tmp.path() + "/", 0), 0u) << folder;
    EXPECT_GT(folder.size(), tmp.path().size() + 1);
    EXPECT_EQ(fake.gridPath, folder + "Station001.q4s");
    const std::set<std::string> expectedTemp = {
        "Station001.q4s", "Station001-U000000000.jpeg", "Station001-U180000000.jpeg", "Station001-D000000000.jpeg",
        "Station001-D180000000.jpeg", "U_Q410PS300000.cal", "D_Q410PS300000.cal"};
    EXPECT_EQ(fake.picturesFolderContents, expectedTemp);
    // The U and D slots get their calibration files; the E slot gets only the folder.
    EXPECT_EQ(fake.calibrationFiles,
              (std::vector<std::string>{folder + "U_Q410PS300000.cal", folder + "D_Q410PS300000.cal", folder}));
    // Every temporary file is removed once the export is done.
    EXPECT_TRUE(folderNames(tmp.path()).empty());

    // The other entries are converted next to the output.
    const std::set<std::string> expectedOutputs = {
        "Station001.las", "Station001.q4m", "Station001.txt", "Station001-U000000000.jpeg",
        "Station001-U180000000.jpeg", "Station001-D000000000.jpeg", "Station001-D180000000.jpeg",
        "U_Q410PS300000.cal", "D_Q410PS300000.cal", "GPSCoords.csv"};
    EXPECT_EQ(folderNames(outputs.path()), expectedOutputs);
    EXPECT_EQ(readText(outputs.file("GPSCoords.csv")), "Station001.q4r,46.5197,6.6323,372.25\r\n");
    EXPECT_TRUE(host.failures.empty());

    // A second export keeps the first as ".bak".
    driver.ConvertMainList(true, outputs.path());
    // The second run overwrote the output with the fake's second write.
    EXPECT_EQ(readText(outputs.file("Station001.las")), "LAS 2");
    EXPECT_EQ(readText(outputs.file("Station001.bak")), "LAS 1");
}

TEST_F(CloudExportFixture, TextFormatsAndOptions)
{
    struct Case {
        CloudFormat format;
        int libraryFormat;
        const char* output;
    };
    // Each text format is mapped to the number the library is asked to write; the XYZ export is
    // called each time.
    const Case cases[] = {
        {CloudFormat::PTX, 32, "Station001.ptx"},
        {CloudFormat::XYZIRGB, 2, "Station001.xyz"},
        {CloudFormat::XYZRGB, 1, "Station001.xyz"},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case, so the recordings and the export counter start empty.
        fake = FakeCloud();
        state.options.cloudFormat = c.format;
        state.options.ignoreTilt = true;
        state.options.ignoreGPS = true;
        driver.ConvertMainList(true, outputs.path());
        EXPECT_EQ(fake.textFormat, c.libraryFormat);
        ASSERT_EQ(fake.exportFolders.size(), 1u);
        expectHiddenFolderOf(fake.exportFolders[0], outputs.path());
        EXPECT_EQ(fake.applyTilt, (std::vector<int>{0, 0}));
        // With GPS ignored, the library is never asked for coordinates.
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "GetGPSCoordinates"), 0);
        EXPECT_EQ(readText(outputs.file(c.output)), "XYZ " + std::to_string(c.libraryFormat));
    }
    // No case asked for GPS, so no GPS file appears, and no LAS file is written.
    EXPECT_FALSE(Utility::utFileExists(outputs.file("GPSCoords.csv")));
    EXPECT_FALSE(Utility::utFileExists(outputs.file("Station001.las")));
    EXPECT_TRUE(host.failures.empty());
}

// Several formats of one run: one export and one colouring, every library format written from
// it, the exported grid kept as the grid output, the text list read from the raw scan; every
// output reported to the host, and "no to all" keeps existing library outputs too.
TEST_F(CloudExportFixture, SeveralFormatsShareOneExport)
{
    state.options.cloudFormat = CloudFormat::LAS;
    // LAS appears both as the main format and in the list, yet the call order below shows a single
    // LAS export.
    state.options.moreCloudFormats = {CloudFormat::PTX, CloudFormat::Q4S, CloudFormat::XYZ, CloudFormat::LAS};
    state.options.writePictures = false;
    driver.ConvertMainList(true, outputs.path());

    const std::vector<std::string> expectedCalls = {
        "LoadCalibrationFiles", "OpenPointCloudFile", "GetGPSCoordinates", "AutoLoadUnrectifiedImages",
        "SetReferenceImageForColorCalibration", "ColorizeFromImages", "ExportPointCloudFile_Normal_AsLAS",
        "ExportPointCloudFile_Normal_AsXYZ", "Release"};
    EXPECT_EQ(fake.calls, expectedCalls);
    // The one XYZ call carries PTX's number; the plain text list comes from the raw scan instead,
    // as "Station001 (2).txt".
    EXPECT_EQ(fake.textFormat, 32);
    EXPECT_TRUE(host.failures.empty()) << host.failures[0];
    // The scan's point list and the station's notes share a name; the later one is numbered.
    const std::set<std::string> expectedOutputs = {
        "Station001.las", "Station001.ptx", "Station001.q4s", "Station001.txt", "Station001 (2).txt",
        "Station001.q4m", "U_Q410PS300000.cal", "D_Q410PS300000.cal", "GPSCoords.csv"};
    EXPECT_EQ(folderNames(outputs.path()), expectedOutputs);
    std::set<std::string> reported;
    for (const std::string& path : host.written)
        reported.insert(fileNameOf(path));
    EXPECT_EQ(reported, expectedOutputs);
    // Equal sizes mean that each output was reported exactly once.
    EXPECT_EQ(host.written.size(), expectedOutputs.size());
    EXPECT_TRUE(folderNames(tmp.path()).empty());

    // The grid is the one a grid-only run writes.
    testing_support::TempDir alone;
    ConverterState gridState;
    gridState.batchMode = true;
    RecordingHost gridHost;
    // A driver with default options, so its grid output can be compared with the one written
    // beside the library formats.
    ConversionDriver gridDriver(gridState, lists, gridHost, ValueOverrides(sources.path()), fakeAlloc);
    gridDriver.ConvertMainList(true, alone.path());
    EXPECT_EQ(readText(alone.file("Station001.q4s")), readText(outputs.file("Station001.q4s")));

    // With "no to all" in force nothing existing is replaced, library outputs included.
    fake = FakeCloud();
    host.written.clear();
    state.batchMode = false;
    // Outside batch mode, with every existing file kept, the host must not be asked anything.
    state.overwriteDecision = OverwriteForRun::KeepAll;
    state.options.moreCloudFormats = {CloudFormat::PTX};
    std::filesystem::remove(outputs.file("Station001.q4s"));
    const std::vector<ListItem> items = lists.mainList().items();
    ConversionDriver freshDriver(state, lists, host, ValueOverrides(sources.path()), fakeAlloc);
    freshDriver.ConvertListItems(&items, nullptr, OutputTarget{outputs.path()});
    EXPECT_TRUE(host.questions.empty());
    // The existing LAS output is untouched and no backup is made.
    EXPECT_EQ(readText(outputs.file("Station001.las")), "LAS 1");
    EXPECT_FALSE(Utility::utFileExists(outputs.file("Station001.bak")));
    std::set<std::string> kept;
    for (const std::string& path : host.kept)
        kept.insert(fileNameOf(path));
    EXPECT_TRUE(kept.count("Station001.las") && kept.count("Station001.ptx") && kept.count("Station001.q4m"));
    // Nothing was written in this run; every output that existed was reported as kept.
    EXPECT_EQ(host.written, std::vector<std::string>{});
}

TEST_F(CloudExportFixture, E57ThroughTheStructuredExportWithTheTiltAndGpsChoices)
{
    state.options.cloudFormat = CloudFormat::E57;
    driver.ConvertMainList(true, outputs.path());
    // Colour and GPS are both included when neither is ignored.
    EXPECT_EQ(fake.e57Flags, (std::pair<int, int>{1, 1}));
    EXPECT_EQ(fake.applyTilt, (std::vector<int>{1, 1}));
    ASSERT_EQ(fake.exportFolders.size(), 1u);
    expectHiddenFolderOf(fake.exportFolders[0], outputs.path());
    EXPECT_EQ(fake.ranges.back(), (std::pair<int, int>{80, 100}));
    EXPECT_EQ(readText(outputs.file("Station001.e57")), "E57 1");
    EXPECT_TRUE(Utility::utFileExists(outputs.file("GPSCoords.csv")));
    // The structured interface and the object are both released.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "Release"), 2);

    fake = FakeCloud();
    state.options.ignoreGPS = true;
    state.options.ignoreTilt = true;
    driver.ConvertMainList(true, outputs.path());
    EXPECT_EQ(fake.e57Flags, (std::pair<int, int>{1, 0}));
    EXPECT_EQ(fake.applyTilt, (std::vector<int>{0, 0}));
    EXPECT_EQ(readText(outputs.file("Station001.e57")), "E57 1");
    // The reset fake starts its counter again, so both the new file and the backup of the old one
    // read "E57 1".
    EXPECT_EQ(readText(outputs.file("Station001.bak")), "E57 1");

    fake = FakeCloud();
    // An export that the library refuses shows up as a host failure.
    fake.failingCall = "ExportPointCloudFile_Normal_AsE57";
    driver.ConvertMainList(true, outputs.path());
    EXPECT_FALSE(host.failures.empty());
}

// A stop while the station is exported leaves the library's input incomplete: the library is
// not run on it, and nothing is reported as failed.
TEST_F(CloudExportFixture, AStopDuringTheStationsExportRunsNoLibraryAndIsNoFailure)
{
    state.options.cloudFormat = CloudFormat::LAS;
    // Rounds: the run's loop, the archive's, the export's loop over the scan; the stop comes there.
    host.stopAfterEventRounds = 3;
    driver.ConvertMainList(true, outputs.path());
    EXPECT_TRUE(state.stopRequested);
    // Not even the allocation or a release took place: the library is never reached.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(host.failures.empty()) << host.failures.front();
    EXPECT_TRUE(folderNames(outputs.path()).empty());
    EXPECT_TRUE(folderNames(tmp.path()).empty());
}

TEST_F(CloudExportFixture, FailingStepsAreReportedAndNothingIsLeftBehind)
{
    for (const char* failing : {"LoadCalibrationFiles", "OpenPointCloudFile", "AutoLoadUnrectifiedImages",
                                "ExportPointCloudFile_Normal_AsLAS"}) {
        fake = FakeCloud();
        fake.failingCall = failing;
        host.failures.clear();
        state.options.cloudFormat = CloudFormat::LAS;
        driver.ConvertMainList(true, outputs.path());
        // Whichever step fails, the object is still released, and the release comes last.
        EXPECT_EQ(fake.calls.back(), "Release") << failing;
        ASSERT_EQ(host.failures.size(), 1u) << failing;
        // The failure names the archive and then the scan item, each followed by ": ".
        EXPECT_EQ(host.failures[0].rfind("station.q4a: Station001.q4r: ", 0), 0u) << host.failures[0];
        EXPECT_FALSE(Utility::utFileExists(outputs.file("Station001.las"))) << failing;
        EXPECT_TRUE(folderNames(tmp.path()).empty()) << failing;
    }
    // A library that cannot be had is not released.
    theFake = nullptr;
    fake = FakeCloud();
    host.failures.clear();
    driver.ConvertMainList(true, outputs.path());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(host.failures.size(), 1u);
}

// A registered station hands its pose to the library before anything is exported; a pose the
// library refuses fails the station, which then writes nothing in a frame of its own.
TEST_F(CloudExportFixture, CampaignPoseGoesToTheLibraryBeforeTheExports)
{
    state.options.cloudFormat = CloudFormat::LAS;
    state.options.campaignPose = std::array<double, 16>{0, -1, 0, 12.5, 1, 0, 0, -3.25, 0, 0, 1, 0.5, 0, 0, 0, 1};
    driver.ConvertMainList(true, outputs.path());
    EXPECT_EQ(fake.campaignPose, std::vector<double>(state.options.campaignPose->begin(), state.options.campaignPose->end()));
    const auto opened = std::find(fake.calls.begin(), fake.calls.end(), "OpenPointCloudFile");
    const auto placed = std::find(fake.calls.begin(), fake.calls.end(), "SetCampaignPose");
    const auto exported = std::find(fake.calls.begin(), fake.calls.end(), "ExportPointCloudFile_Normal_AsLAS");
    // The pose goes to the library after the grid is opened and before the first export.
    EXPECT_TRUE(opened < placed && placed < exported);
    EXPECT_TRUE(host.failures.empty());

    fake = FakeCloud();
    fake.failingCall = "SetCampaignPose";
    driver.ConvertMainList(true, outputs.path());
    // Once the pose is refused, no export call is made.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "ExportPointCloudFile_Normal_AsLAS"), 0);
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_NE(host.failures[0].find("placing the station in the campaign frame"), std::string::npos) << host.failures[0];
}

TEST(CloudProgress, CallbackMovesTheBarLetsEventsRunAndStops)
{
    ConverterState state;
    RecordingHost host;
    ProgressState progress(state, host);
    progress.progressStart(true, "");
    // A return of 1 lets the run go on; the bar moves to 37 without any event round.
    EXPECT_EQ(CloudExport::ProgressCB(37, &progress), 1);
    EXPECT_EQ(host.lastPanel.position, 37);
    EXPECT_EQ(host.eventRounds, 0);
    // This call runs one event round, as the host's count shows.
    EXPECT_EQ(CloudExport::ProgressCB(256, &progress), 1);
    EXPECT_EQ(host.eventRounds, 1);
    progress.requestStop();
    // Once a stop is requested, the callback answers 0.
    EXPECT_EQ(CloudExport::ProgressCB(40, &progress), 0);
}

} // namespace

namespace {

// The real library on a station with a position: its GPS line is kept unless GPS is ignored.
TEST(CloudExportWithLibrary, IgnoreGpsLeavesTheStationOutOfTheGpsFile)
{
    testing_support::TempDir sources;
    q4sim::StationSettings station;
    station.scan.columns = 92;
    station.scan.pointsPerColumn = 45;
    // The station is given a GPS position, so the library has coordinates to report.
    station.scan.gps = {true, 46.5197, 6.6323, 372};
    station.pictures.perCamera = 2;
    station.pictures.width = 320;
    station.pictures.height = 240;
    ASSERT_EQ(q4sim::writeStationFile(station, sources.file("station.q4a").c_str()), 0);
    for (bool ignoreGps : {false, true}) {
        testing_support::TempDir outputs;
        ConverterState state;
        FileLists lists;
        RecordingHost host;
        // No allocation function is passed, so the constructor's default one is used instead of
        // the fake.
        ConversionDriver driver(state, lists, host, ValueOverrides(sources.path()));
        lists.AddItem(sources.file("station.q4a"), -1);
        lists.selectMain(0, false);
        state.batchMode = true;
        state.options.cloudFormat = CloudFormat::LAS;
        state.options.ignoreGPS = ignoreGps;
        driver.ConvertMainList(true, outputs.path());
        EXPECT_TRUE(host.failures.empty()) << host.failures.front();
        EXPECT_TRUE(Utility::utFileExists(outputs.file("Station001.las")));
        // The GPS file exists exactly when GPS is not ignored.
        EXPECT_EQ(Utility::utFileExists(outputs.file("GPSCoords.csv")), !ignoreGps);
    }
}

} // namespace
