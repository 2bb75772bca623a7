// The conversion loop on files and archive entries: overwrite questions over a run, batch
// mode, the folder dialog, the stop request, picture formats, side files, failures reported.
#include "app/driver/conversion_driver.h"
#include "app/driver/file_copy.h"
#include "archive/archive_builder.h"
#include "core/qls_memory_stream.h"
#include "platform/picture_files.h"
#include "raw/pulse_width.h"
#include "recording_host.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::readText;
using testing_support::writeText;

// Each test gets fresh source and output folders, its own state, lists and recording host. The
// driver is declared last because it is built from references to the four members above it, and it
// reads value overrides under the sources folder.
struct LoopFixture : ::testing::Test {
    testing_support::TempDir sources;
    testing_support::TempDir outputs;
    ConverterState state;
    FileLists lists;
    RecordingHost host;
    ConversionDriver driver{state, lists, host, ValueOverrides(sources.path())};

    // Side files on disk in the main list, each with an older output of the same name.
    void listSideFilesWithOlderOutputs(const std::vector<std::string>& names)
    {
        // An ASSERT failing here only returns from this helper, so the calling test goes on with a
        // partial list.
        for (const std::string& name : names) {
            writeText(sources.file(name), "new " + name);
            writeText(outputs.file(name), "old");
            ASSERT_GE(lists.AddItem(sources.file(name), -1), 0);
        }
        // The recording host returns this folder whenever the driver offers its folder dialog.
        host.folderToChoose = outputs.path();
    }
};

TEST_F(LoopFixture, OverwriteAnswersOverARun)
{
    // A case feeds its answer codes to the host in order, one for each overwrite question the
    // driver asks. It then checks how many questions were asked and which outputs were replaced.
    struct Case {
        const char* name;
        std::vector<int> answers;
        size_t questions;
        const char* written;  // per file: 'n' new content, 'o' old kept
    };
    const Case cases[] = {
        {"yes to all asks once", {14}, 1, "nnn"},
        {"no to all asks once", {13}, 1, "ooo"},
        {"one answer per file", {6, 7, 6}, 3, "non"},
        {"cancel ends the run", {6, 2}, 2, "noo"},
    };
    // The three names share one list over all cases, so each case is one full run over three
    // existing outputs.
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.q4m"};
    listSideFilesWithOlderOutputs(names);
    for (const Case& c : cases) {
        // A previous case may have replaced some outputs, so every output is reset to the old text
        // before the run.
        for (const std::string& name : names)
            writeText(outputs.file(name), "old");
        host.questions.clear();
        // Any answers a case does not use would stay queued, so the queue is replaced rather than
        // appended.
        host.answers.assign(c.answers.begin(), c.answers.end());
        driver.ConvertMainList(true);
        EXPECT_EQ(host.questions.size(), c.questions) << c.name;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(readText(outputs.file(names[i])), c.written[i] == 'n' ? "new " + names[i] : "old")
                << c.name << ", " << names[i];
    }
    // Questions hold full output paths, and the first one asked in the last case names the first
    // listed file, so questions follow list order.
    EXPECT_EQ(host.questions.front(), outputs.file("a.txt"));
    // After a run no progress level is left open and the last panel the host saw is hidden.
    EXPECT_FALSE(state.progressDepth != 0 || host.lastPanel.visible);
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(LoopFixture, BatchModeNeverAsksAndReplaces)
{
    listSideFilesWithOlderOutputs({"a.txt", "b.q4m"});
    state.batchMode = true;
    // Here the output folder is passed in, so nothing has to come from the dialog.
    driver.ConvertMainList(true, outputs.path());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.foldersOffered.empty());
    EXPECT_EQ(readText(outputs.file("a.txt")), "new a.txt");
    EXPECT_EQ(readText(outputs.file("b.q4m")), "new b.q4m");
}

TEST_F(LoopFixture, FolderDialogOnlyWithItemsAndCancelChangesNothing)
{
    writeText(sources.file("a.txt"), "x");
    lists.AddItem(sources.file("a.txt"), -1);
    // The list has an item, but with this argument no folder dialog is offered.
    driver.ConvertMainList(false);  // nothing checked
    EXPECT_TRUE(host.foldersOffered.empty());

    state.lastOutputFolder = "/kept";
    // An empty folder to choose plays the part of a cancelled dialog.
    host.folderToChoose.clear();
    driver.ConvertMainList(true);
    ASSERT_EQ(host.foldersOffered.size(), 1u);
    // The dialog opens at the last output folder, and a cancel leaves that folder as it was.
    EXPECT_EQ(host.foldersOffered[0], "/kept");
    EXPECT_EQ(state.lastOutputFolder, "/kept");

    state.lastOutputFolder.clear();
    driver.ConvertMainList(true);
    // With no last output folder, the dialog starts at the folder of the first listed source, with
    // a trailing slash.
    EXPECT_EQ(host.foldersOffered.back(), sources.path() + "/");
}

TEST_F(LoopFixture, AMissingSourceIsReportedAndTheRunGoesOn)
{
    writeText(sources.file("gone.txt"), "x");
    lists.AddItem(sources.file("gone.txt"), -1);
    writeText(sources.file("kept.txt"), "kept");
    lists.AddItem(sources.file("kept.txt"), -1);
    // The file is deleted after it was listed, so the list accepts it and only the conversion
    // finds it missing.
    std::remove(sources.file("gone.txt").c_str());
    host.folderToChoose = outputs.path();
    driver.ConvertMainList(true);
    ASSERT_EQ(host.failures.size(), 1u);
    // rfind from position 0 returning 0 checks that the message starts with the file name and
    // reason; any detail after that may vary.
    EXPECT_EQ(host.failures[0].rfind("gone.txt: cannot be opened", 0), 0u) << host.failures[0];
    // The failure of the first file does not stop the run: the second file is still copied.
    EXPECT_EQ(readText(outputs.file("kept.txt")), "kept");
}

TEST_F(LoopFixture, StopDuringARawScanEndsItAndTheRun)
{
    q4sim::ScanSettings scan;
    // A large scan. The empty output folder checked below shows the stop landed inside the first
    // scan and the second scan never started.
    scan.columns = 1200;
    scan.pointsPerColumn = 20;
    for (const char* name : {"a.q4r", "b.q4r"}) {
        ASSERT_EQ(q4sim::writeRawScanFile(scan, sources.file(name).c_str()), 0);
        lists.AddItem(sources.file(name), -1);
    }
    host.folderToChoose = outputs.path();
    // Rounds: the loop's start, then the observer's first report and every 256th after it.
    host.stopAfterEventRounds = 3;
    driver.ConvertMainList(true);
    EXPECT_TRUE(state.stopRequested);
    // The stopped scan's output is incomplete: neither it nor its temporary name is left.
    EXPECT_TRUE(std::filesystem::is_empty(outputs.path()));
    EXPECT_TRUE(host.failures.empty());  // a stop is not a failure of the file
}

TEST_F(LoopFixture, RawScanKeepsTheProcessPulseWidthFunction)
{
    q4sim::ScanSettings scan;
    scan.columns = 8;
    scan.pointsPerColumn = 10;
    ASSERT_EQ(q4sim::writeRawScanFile(scan, sources.file("s.q4r").c_str()), 0);
    lists.AddItem(sources.file("s.q4r"), -1);
    host.folderToChoose = outputs.path();
    // The process-wide pulse-width state is reset first, so the check after the run only sees what
    // the conversion left behind.
    psPulseWidthResetParameters();
    driver.ConvertMainList(true);
    // A raw scan (.q4r) is written out under the same base name with the .q4s extension.
    ASSERT_TRUE(Utility::utFileExists(outputs.file("s.q4s")));
    int order = 0;
    double coefficients[kRawPulseWidthCoefficientCount];
    // The getter still returns false after the run: converting the scan does not leave its
    // parameters installed in the process.
    EXPECT_FALSE(psPulseWidthGetParameters(order, coefficients));
}

// An archive of a stored JPEG picture, side files and an entry of no known type.
std::string makeArchive(const testing_support::TempDir& folder, std::vector<uint8_t>& jpeg)
{
    platform::RgbImage image;
    image.width = 4;
    image.height = 2;
    // 4 x 2 pixels at 3 bytes each make the 24 RGB bytes listed.
    image.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 1, 2, 3, 200, 100, 50, 0, 0, 0, 255, 255, 255};
    EXPECT_EQ(platform::encodePicture(image, platform::PictureFormat::Jpeg, jpeg), 0);
    const std::string path = folder.file("station.q4a");
    QLSArchiveFileBuilder builder;
    QLSMemoryStream picture, notes, unknown;
    picture.Write(jpeg.data(), static_cast<int64_t>(jpeg.size()));
    notes.Write("scan notes", 10);
    unknown.Write("?", 1);
    for (QLSMemoryStream* stream : {&picture, &notes, &unknown})
        stream->SetPosition(0);
    builder.Add(&picture, "st-U000000000.q4i", "");
    // This name climbs out of its folder. The test below expects it to land inside the output
    // folder as outside.q4m.
    builder.Add(&notes, "../outside.q4m", "");
    builder.Add(&unknown, "readme.bin", "");
    EXPECT_EQ(builder.SaveTo(path.c_str()), 0);
    return path;
}

TEST_F(LoopFixture, StoredJpegIsCopiedForJpegAndDecodedForOtherFormats)
{
    std::vector<uint8_t> jpeg;
    const std::string archive = makeArchive(sources, jpeg);
    lists.AddItem(archive, -1);
    host.folderToChoose = outputs.path();

    driver.ConvertMainList(true);
    // With the default JPEG format the stored picture is copied byte for byte and gets the .jpeg
    // extension.
    const std::string copied = readText(outputs.file("st-U000000000.jpeg"));
    EXPECT_EQ(copied, std::string(jpeg.begin(), jpeg.end()));
    // An entry naming a folder lands inside the output folder.
    EXPECT_EQ(readText(outputs.file("outside.q4m")), "scan notes");
    // The entry of unknown type is skipped without a failure; the last check of this test expects
    // no failures.
    EXPECT_FALSE(Utility::utFileExists(outputs.file("readme.bin")));

    for (ImageFormat format : {ImageFormat::Png, ImageFormat::Tiff}) {
        state.options.imageFormat = format;
        // outside.q4m is left over from the previous run, so one answer is queued for the
        // overwrite question it may raise.
        host.answers = {14};
        driver.ConvertMainList(true);
        const std::string name = format == ImageFormat::Png ? "st-U000000000.png" : "st-U000000000.tif";
        platform::RgbImage written;
        ASSERT_EQ(platform::readPicture(outputs.file(name), written), 0) << name;
        const std::string bytes = readText(outputs.file(name));
        // The format is checked from the file's bytes as well as its name, so a renamed JPEG copy
        // would fail.
        EXPECT_EQ(platform::pictureFormatFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  format == ImageFormat::Png ? platform::PictureFormat::Png : platform::PictureFormat::Tiff);
        EXPECT_EQ(written.width, 4);
        EXPECT_EQ(written.height, 2);
    }
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(LoopFixture, UnreadableArchiveEndsTheRunAndIsReported)
{
    writeText(sources.file("broken.q4a"), "not an archive at all");
    writeText(sources.file("later.txt"), "later");
    lists.AddItem(sources.file("broken.q4a"), -1);
    lists.AddItem(sources.file("later.txt"), -1);
    host.folderToChoose = outputs.path();
    driver.ConvertMainList(true);
    ASSERT_EQ(host.failures.size(), 1u);
    // find is used rather than a prefix check, so any words before the file name are allowed.
    EXPECT_NE(host.failures[0].find("broken.q4a: not a readable archive"), std::string::npos);
    // An unreadable archive ends the whole run, unlike a missing plain file: later.txt is never
    // converted.
    EXPECT_FALSE(Utility::utFileExists(outputs.file("later.txt")));
}

TEST_F(LoopFixture, ArchiveCutInsideItsLastEntryIsRefusedBeforeAnyCopy)
{
    QLSArchiveFileBuilder builder;
    QLSMemoryStream first, last;
    first.Write("first notes", 11);
    // The last entry is long enough that the truncation below falls inside its data and not in the
    // first entry.
    last.Write(std::string(2442, 'c').data(), 2442);
    for (QLSMemoryStream* stream : {&first, &last})
        stream->SetPosition(0);
    builder.Add(&first, "first.txt", "");
    builder.Add(&last, "CAMU.cal", "");
    const std::string path = sources.file("cut.q4a");
    ASSERT_EQ(builder.SaveTo(path.c_str()), 0);
    const std::string whole = readText(path);
    // The saved bytes are written back shorter, so the archive still begins correctly but its last
    // entry runs past the end.
    writeText(path, whole.substr(0, whole.size() - 8 - 492));

    lists.AddItem(path, -1);
    host.folderToChoose = outputs.path();
    driver.ConvertMainList(true);
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0],
              "cut.q4a: not a readable archive: an entry lies outside the archive (cut short or damaged)");
    EXPECT_FALSE(Utility::utFileExists(outputs.file("CAMU.cal")));
    // The damage is found before anything is written, so even the intact first entry is not
    // extracted.
    EXPECT_FALSE(Utility::utFileExists(outputs.file("first.txt")));
}

// An archive holding another, levels deep: each level's file holds the next level and a side
// file named after its level, the innermost only its side file. Returns the outermost path.
std::string makeNestedArchives(const testing_support::TempDir& folder, int levels)
{
    // Levels are built from the innermost up, so each outer builder can add the file written in
    // the previous pass. The path-based Add is given no stream.
    std::string inner;
    for (int level = levels; level >= 1; --level) {
        const std::string path = folder.file("level" + std::to_string(level) + ".q4a");
        QLSArchiveFileBuilder builder;
        // The innermost level has no inner archive to hold, only its own notes file.
        if (!inner.empty()) {
            EXPECT_GE(builder.Add(inner.c_str(), nullptr, ""), 0);
        }
        QLSMemoryStream notes;
        notes.Write("notes", 5);
        notes.SetPosition(0);
        const std::string notesName = "notes" + std::to_string(level) + ".txt";
        builder.Add(&notes, notesName.c_str(), "");
        EXPECT_EQ(builder.SaveTo(path.c_str()), 0);
        inner = path;
    }
    return inner;
}

TEST_F(LoopFixture, ArchivesNestedTooDeepAreRefusedByName)
{
    testing_support::TempDir four;
    // At exactly the allowed depth every level converts; notes4.txt comes from the innermost
    // archive.
    lists.AddItem(makeNestedArchives(four, kMaxArchiveNesting), -1);
    host.folderToChoose = outputs.path();
    driver.ConvertMainList(true);
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(Utility::utFileExists(outputs.file("notes4.txt")));

    testing_support::TempDir five;
    testing_support::TempDir deeperOutputs;
    // The main list is emptied so only the deeper archive runs. A new output folder keeps the
    // notes4.txt from the first run from passing the checks below.
    lists.mainList().clear();
    lists.AddItem(makeNestedArchives(five, kMaxArchiveNesting + 1), -1);
    host.folderToChoose = deeperOutputs.path();
    driver.ConvertMainList(true);
    ASSERT_EQ(host.failures.size(), 1u);
    // The failure names the whole chain from the outermost archive down to the one refused.
    EXPECT_EQ(host.failures[0],
              "level1.q4a: level2.q4a: level3.q4a: level4.q4a: level5.q4a: archive nested more than 4 deep, "
              "not converted");
    // The levels above it are converted as usual, the refused one not at all.
    EXPECT_TRUE(Utility::utFileExists(deeperOutputs.file("notes4.txt")));
    // Only the level past the limit is skipped: its notes5.txt never appears, while the levels
    // above still convert.
    EXPECT_FALSE(Utility::utFileExists(deeperOutputs.file("notes5.txt")));
}

} // namespace
