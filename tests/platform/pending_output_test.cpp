// Outputs under a temporary name: nothing under the final name until the commit, an earlier
// file untouched by a failed or abandoned output, backups only on success and never over a file.
#include "platform/pending_output.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

using platform::PendingOutput;
using platform::Replace;
using testing_support::readText;
using testing_support::writeText;

size_t filesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(PendingOutput, CommitMovesTheFinishedFileIntoPlace)
{
    struct Case {
        const char* name;
        Replace replace;
        bool earlier;
        const char* backup;  // the name the earlier file is kept under, null when none
    };
    const Case cases[] = {
        {"new output", Replace::Overwrite, false, nullptr},
        {"replaces", Replace::Overwrite, true, nullptr},
        {"keeps a backup beside the older one", Replace::KeepBackup, true, "scan.las.bak"},
        {"no earlier file, no backup", Replace::KeepBackup, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const std::string target = dir.file("scan.las");
        if (c.earlier)
            writeText(target, "old");
        writeText(dir.file("scan.bak"), "older");
        PendingOutput output;
        ASSERT_EQ(output.create(target), 0);
        EXPECT_EQ(std::filesystem::path(output.temporaryPath()).parent_path(), dir.path());
        EXPECT_EQ(readText(target), c.earlier ? "old" : "");
        writeText(output.temporaryPath(), "new");
        ASSERT_EQ(output.commit(c.replace), 0);
        EXPECT_EQ(readText(target), "new");
        EXPECT_EQ(readText(dir.file("scan.bak")), "older");
        if (c.backup) {
            EXPECT_EQ(readText(dir.file(c.backup)), "old");
        }
        // The output, the older ".bak" and the new backup; no temporary left.
        EXPECT_EQ(filesIn(dir.path()), c.backup ? 3u : 2u);
    }
}

TEST(PendingOutput, NoBackupReplacesAnotherFile)
{
    // Outputs of one stem, each replaced twice: every earlier version survives, the first
    // under "<stem>.bak", the others under names that keep their own extension.
    testing_support::TempDir dir;
    for (int run = 1; run <= 3; ++run) {
        for (const char* name : {"st.las", "st.ptx"}) {
            PendingOutput output;
            ASSERT_EQ(output.create(dir.file(name)), 0);
            writeText(output.temporaryPath(), std::string(name) + " " + std::to_string(run));
            ASSERT_EQ(output.commit(Replace::KeepBackup), 0);
        }
    }
    EXPECT_EQ(readText(dir.file("st.las")), "st.las 3");
    EXPECT_EQ(readText(dir.file("st.ptx")), "st.ptx 3");
    EXPECT_EQ(readText(dir.file("st.bak")), "st.las 1");
    EXPECT_EQ(readText(dir.file("st.ptx.bak")), "st.ptx 1");
    EXPECT_EQ(readText(dir.file("st.las.bak")), "st.las 2");
    EXPECT_EQ(readText(dir.file("st.ptx (2).bak")), "st.ptx 2");
    EXPECT_EQ(filesIn(dir.path()), 6u);
}

TEST(PendingOutput, AbandonedOrFailedOutputLeavesTheEarlierFileAsItWas)
{
    testing_support::TempDir dir;
    const std::string target = dir.file("station.txt");
    writeText(target, "earlier");
    {
        PendingOutput output;
        ASSERT_EQ(output.create(target), 0);
        writeText(output.temporaryPath(), "half");
    }  // cancelled: the destructor removes the temporary file
    EXPECT_EQ(readText(target), "earlier");
    EXPECT_EQ(filesIn(dir.path()), 1u);

    // A commit that cannot rename: the target became a folder meanwhile.
    const std::string folderTarget = dir.file("grid.q4s");
    PendingOutput output;
    ASSERT_EQ(output.create(folderTarget), 0);
    std::filesystem::create_directories(folderTarget + "/inside");
    EXPECT_NE(output.commit(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    EXPECT_EQ(filesIn(dir.path()), 2u);
}

TEST(PendingOutput, CreationFailureNamesTheReason)
{
    testing_support::TempDir dir;
    PendingOutput output;
    EXPECT_EQ(output.create(dir.file("missing/out.txt")), ENOENT);
    EXPECT_EQ(output.commit(), ENOENT);
}

TEST(PendingOutput, ExtensionReplacedInTheFileNameOnly)
{
    EXPECT_EQ(platform::withExtension("/a.b/scan.q4r", ".bak"), "/a.b/scan.bak");
    EXPECT_EQ(platform::withExtension("/a.b/scan", ".bak"), "/a.b/scan.bak");
}

} // namespace
