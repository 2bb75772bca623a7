// The parts of qrlconvert that need no process: the worker's event lines, the driver options a
// command line gives, station folder names, the progress block's count of inputs.
#include "app/cli/input_search.h"
#include "app/cli/progress_display.h"
#include "app/cli/station_worker.h"
#include "app/cli/worker_events.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(WorkerEvents, AnyTextSurvivesTheLine)
{
    const WorkerEvent event{"failed", {"a\tb\\c\nd\re", "", "plain", "\\t is not a tab"}};
    const std::string line = encodeWorkerEvent(event);
    // The first newline is the last character, so the newline, carriage return, tab and backslash
    // inside the fields were escaped and the event fits on one line.
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    // The trailing newline is stripped before decoding, as a reader splitting lines would do.
    const std::optional<WorkerEvent> decoded = decodeWorkerEvent(line.substr(0, line.size() - 1));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, event.kind);
    EXPECT_EQ(decoded->fields, event.fields);
    EXPECT_FALSE(decodeWorkerEvent(""));
    // An empty line is rejected, and so is one starting with a tab, which has an empty kind.
    EXPECT_FALSE(decodeWorkerEvent("\tno kind"));
}

TEST(ConverterOptionsFor, FirstFormatThatIsNotATextListLeads)
{
    struct Case {
        std::vector<CloudFormat> formats;
        bool noGps;
        CloudFormat chosen;
        std::vector<CloudFormat> more;
        bool ignoreGps;
    };
    // In the first case XYZ is listed before LAS, yet LAS leads and the rest keep their listed
    // order. A text list leads only when no other format is asked for, and then GPS is dropped
    // even when noGps is false.
    const Case cases[] = {
        {{CloudFormat::XYZ, CloudFormat::LAS, CloudFormat::Q4S}, true, CloudFormat::LAS,
         {CloudFormat::XYZ, CloudFormat::Q4S}, true},
        {{CloudFormat::XYZI}, false, CloudFormat::XYZI, {}, true},  // text lists always drop GPS
        {{CloudFormat::XYZI, CloudFormat::XYZ}, false, CloudFormat::XYZI, {CloudFormat::XYZ}, true},
        {{CloudFormat::Q4S, CloudFormat::PTX}, false, CloudFormat::Q4S, {CloudFormat::PTX}, false},
    };
    for (const Case& c : cases) {
        CliOptions options;
        options.formats = c.formats;
        options.ignoreGps = c.noGps;
        options.pictures = PictureChoice::None;
        const ConverterOptions converter = converterOptionsFor(options);
        EXPECT_EQ(converter.cloudFormat, c.chosen);
        EXPECT_EQ(converter.moreCloudFormats, c.more);
        EXPECT_EQ(converter.ignoreGPS, c.ignoreGps);
        EXPECT_FALSE(converter.writePictures);
    }
}

TEST(StationFolders, EqualNamesAreNumberedAndFlatSharesTheRoot)
{
    const std::vector<std::string> inputs = {"a/day1/s1.q4a", "b/s1.q4a", "c/S1.q4a", "d/scan.q4r"};
    // Names come from the file name without its extension. A repeated name gets " (2)", but S1
    // differs from s1 by case and is not numbered.
    EXPECT_EQ(stationFolders(inputs, "out", false),
              (std::vector<std::string>{"out/s1", "out/s1 (2)", "out/S1", "out/scan"}));
    EXPECT_EQ(stationFolders(inputs, "out/", true), (std::vector<std::string>(4, "out/")));
}

TEST(ProgressDisplay, InputsASignalStoppedAreNotCountedAsDone)
{
    const std::vector<StationJob> jobs = {{"a.q4a", "out/a", {}}, {"b.q4a", "out/b", {}}, {"c.q4a", "out/c", {}}};
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        // The same temporary file serves as both output streams, so everything the display writes
        // is read back in order.
        ProgressDisplay display(jobs, Verbosity::Normal, terminal, true, terminal);
        display.started(0);
        display.started(1);
        InputResult converted;
        converted.input = "a.q4a";
        display.finished(0, converted);
        InputResult stopped;
        stopped.input = "b.q4a";
        stopped.stopped = true;
        display.finished(1, stopped);
        display.tick();
    }
    // The display's scope has ended before the file is rewound and read.
    std::rewind(terminal);
    std::string shown;
    for (int c; (c = std::fgetc(terminal)) != EOF;)
        shown += static_cast<char>(c);
    std::fclose(terminal);
    // Steps one character back from the last "/3 done" to take in its count, which is a single
    // digit with three jobs.
    const std::string lastLine = shown.substr(shown.rfind("/3 done") - 1);
    EXPECT_EQ(lastLine.rfind("1/3 done, 1 stopped", 0), 0u) << shown;
    // The stopped input was never counted as done, not even for a moment.
    EXPECT_EQ(shown.find("2/3 done"), std::string::npos) << shown;
}

} // namespace
