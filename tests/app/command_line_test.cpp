// Command-line rules: batch or window, format keywords, the support switch.
#include "app/driver/app_globals.h"
#include "app/driver/command_line.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// A single argument never starts a batch run, whether it is a file or the support switch alone;
// the file and output folder pair does.
TEST(CommandLine, TwoArgumentsMakeABatchRun)
{
    EXPECT_FALSE(isBatchCommandLine({}));
    EXPECT_FALSE(isBatchCommandLine({"station.q4a"}));
    EXPECT_FALSE(isBatchCommandLine({"/support"}));
    EXPECT_TRUE(isBatchCommandLine({"station.q4a", "/out"}));
}

// A missing or empty keyword gives LAS, and keywords match in any letter case. An unknown keyword
// makes applyBatchRequest return false and leaves the format at the fresh state's value, which
// these cases expect to be Q4S. In both cases batchMode is still set and the second argument
// becomes the output folder.
TEST(CommandLine, FormatKeywordSelectsCloudFormat)
{
    struct Case {
        Args arguments;
        bool known;
        CloudFormat format;
    };
    const Case cases[] = {
        {{"a.q4a", "/out"}, true, CloudFormat::LAS},
        {{"a.q4a", "/out", ""}, true, CloudFormat::LAS},
        {{"a.q4a", "/out", "las"}, true, CloudFormat::LAS},
        {{"a.q4a", "/out", "Q4S"}, true, CloudFormat::Q4S},
        {{"a.q4a", "/out", "xyz"}, true, CloudFormat::XYZ},
        {{"a.q4a", "/out", "XyZi"}, true, CloudFormat::XYZI},
        {{"a.q4a", "/out", "xyzrgb"}, true, CloudFormat::XYZRGB},
        {{"a.q4a", "/out", "XYZIRGB"}, true, CloudFormat::XYZIRGB},
        {{"a.q4a", "/out", "ptx", "/support"}, true, CloudFormat::PTX},
        {{"a.q4a", "/out", "e57"}, true, CloudFormat::E57},
        {{"a.q4a", "/out", "TXT"}, false, CloudFormat::Q4S},
        // The third argument is the keyword even when it is the support switch.
        {{"a.q4a", "/out", "/support"}, false, CloudFormat::Q4S},
    };
    for (const Case& c : cases) {
        // A new state for each case keeps a format chosen by an earlier case from hiding a keyword
        // that changes nothing.
        ConverterState state;
        const BatchRequest request = batchRequestFromArguments(c.arguments);
        // The keyword is streamed into the failure message so a failing row can be told apart from
        // the others.
        EXPECT_EQ(applyBatchRequest(state, request), c.known) << request.keyword;
        EXPECT_EQ(state.options.cloudFormat, c.format) << request.keyword;
        EXPECT_TRUE(state.batchMode);
        EXPECT_EQ(request.outputFolder, "/out");
    }
}

// The file and output folder are passed through byte for byte, with non-ASCII letters, spaces and
// a trailing slash kept. Only the keyword is upper-cased, so "Las" becomes "LAS".
TEST(CommandLine, OutputFolderIsTakenUnchanged)
{
    const BatchRequest request = batchRequestFromArguments({"dir/ä.q4a", "relative/out dir/", "Las"});
    EXPECT_EQ(request.file, "dir/ä.q4a");
    EXPECT_EQ(request.outputFolder, "relative/out dir/");
    EXPECT_EQ(request.keyword, "LAS");
}

// The switch counts with a "/" or "-" prefix, in any case and at any position. A bare "support" or
// a longer word such as "/supportx" does not count.
TEST(SupportMode, SwitchAnywhereInAnyCase)
{
    struct Case {
        Args arguments;
        bool support;
    };
    const Case cases[] = {
        {{}, false},
        {{"/support"}, true},
        {{"-SUPPORT"}, true},
        {{"a.q4a", "/out", "LAS", "/Support"}, true},
        {{"a.q4a", "/out", "support"}, false},
        {{"a.q4a", "/supportx"}, false},
    };
    for (const Case& c : cases) {
        AppGlobals::SetCommandLineArguments(c.arguments);
        // Presetting the opposite value makes the test fail if the scan only ever sets the flag
        // and never clears it.
        AppGlobals::supportMode = !c.support; // a stale value must not survive the scan
        AppGlobals::EnableSpecialFeaturesFromCmdLineParameters();
        EXPECT_EQ(AppGlobals::IsSupportModeEnabled(), c.support) << ::testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, UnknownKeywordMessageListsKnownOnes)
{
    // LAZ is listed last even though no keyword case above selects it.
    EXPECT_EQ(knownFormatKeywords(), "Q4S, XYZ, XYZI, XYZRGB, XYZIRGB, LAS, PTX, E57, LAZ");
}

} // namespace

// No arguments, or only the support switch, open the window without a file, and a lone file opens
// the window with that file. Two or more arguments make a batch, and then request.file stays
// empty. A help switch anywhere wins over a batch, "--version" asks for the version, and a fourth
// plain argument is a usage error.
TEST(CommandLineKinds, WhatEachCommandLineAsksFor)
{
    struct Case {
        std::vector<std::string> arguments;
        CommandLineKind kind;
        std::string file;
    };
    const Case cases[] = {
        {{}, CommandLineKind::Window, ""},
        {{"/support"}, CommandLineKind::Window, ""},
        {{"-SUPPORT"}, CommandLineKind::Window, ""},
        {{"station.q4a"}, CommandLineKind::Window, "station.q4a"},
        {{"station.q4a", "/support"}, CommandLineKind::Batch, ""},
        {{"station.q4a", "out"}, CommandLineKind::Batch, ""},
        {{"station.q4a", "out", "las", "/support", "-support"}, CommandLineKind::Batch, ""},
        {{"--help"}, CommandLineKind::Help, ""},
        {{"-h"}, CommandLineKind::Help, ""},
        {{"/?"}, CommandLineKind::Help, ""},
        {{"station.q4a", "out", "--help"}, CommandLineKind::Help, ""},
        {{"--version"}, CommandLineKind::Version, ""},
        {{"station.q4a", "out", "LAS", "extra"}, CommandLineKind::UsageError, ""},
    };
    for (const Case& c : cases) {
        const CommandLineRequest request = classifyCommandLine(c.arguments);
        // Only the first argument labels a failure, and "(none)" marks the empty command line.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(request.kind, c.kind) << shown;
        EXPECT_EQ(request.file, c.file) << shown;
        // Error text is present exactly when the kind is UsageError.
        EXPECT_EQ(request.error.empty(), c.kind != CommandLineKind::UsageError) << shown;
    }
}
