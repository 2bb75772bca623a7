// Outputs under a temporary name: nothing under the final name until finish, an earlier file
// untouched by a failed or abandoned output, backups only on success and never over a file.
#include "platform/pending_file.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

using platform::Durability;
using platform::PendingFile;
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

void write(PendingFile& file, const std::string& text) { file.writer().write(text.data(), text.size()); }

TEST(PendingFile, FinishMovesTheWrittenFileIntoPlace)
{
    struct Case {
        const char* name;
        Replace replace;
        size_t capacity;
        bool earlier;
        const char* backup;  // the name the earlier file is kept under, null when none
    };
    const Case cases[] = {
        {"new output", Replace::Overwrite, 0, false, nullptr},
        {"replaces, bytes still buffered at finish", Replace::Overwrite, 4096, true, nullptr},
        {"keeps a backup beside the older one", Replace::KeepBackup, 0, true, "scan.las.bak"},
        {"no earlier file, no backup", Replace::KeepBackup, 4096, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const std::string target = dir.file("scan.las");
        if (c.earlier)
            writeText(target, "old");
        writeText(dir.file("scan.bak"), "older");
        PendingFile output(c.capacity);
        ASSERT_EQ(output.create(target), 0);
        EXPECT_EQ(std::filesystem::path(output.temporaryPath()).parent_path(), dir.path());
        write(output, "new");
        EXPECT_EQ(readText(target), c.earlier ? "old" : "");
        ASSERT_EQ(output.finish(c.replace), 0);
        EXPECT_EQ(readText(target), "new");
        EXPECT_EQ(readText(dir.file("scan.bak")), "older");
        if (c.backup) {
            EXPECT_EQ(readText(dir.file(c.backup)), "old");
        }
        // The output, the older ".bak" and the new backup; no temporary left.
        EXPECT_EQ(filesIn(dir.path()), c.backup ? 3u : 2u);
    }
}

TEST(PendingFile, NoBackupReplacesAnotherFile)
{
    // Outputs of one stem, each replaced twice: every earlier version survives, the first
    // under "<stem>.bak", the others under names that keep their own extension.
    testing_support::TempDir dir;
    for (int run = 1; run <= 3; ++run) {
        for (const char* name : {"st.las", "st.ptx"}) {
            PendingFile output;
            ASSERT_EQ(output.create(dir.file(name)), 0);
            write(output, std::string(name) + " " + std::to_string(run));
            ASSERT_EQ(output.finish(Replace::KeepBackup), 0);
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

TEST(PendingFile, AbandonedOrFailedOutputLeavesTheEarlierFileAsItWas)
{
    testing_support::TempDir dir;
    const std::string target = dir.file("station.txt");
    writeText(target, "earlier");
    {
        PendingFile output(4096);
        ASSERT_EQ(output.create(target), 0);
        write(output, "half");
    }  // cancelled: the destructor removes the temporary file
    EXPECT_EQ(readText(target), "earlier");
    EXPECT_EQ(filesIn(dir.path()), 1u);

    // A write refused on the way: finish answers its errno, not a later success.
    PendingFile refused;
    ASSERT_EQ(refused.create(target), 0);
    write(refused, "part");
    refused.writer().fail(ENOSPC);
    write(refused, "more");
    EXPECT_EQ(refused.finish(Replace::KeepBackup), ENOSPC);
    EXPECT_EQ(readText(target), "earlier");
    EXPECT_EQ(filesIn(dir.path()), 1u);

    // A move that cannot happen: the target became a folder meanwhile.
    const std::string folderTarget = dir.file("grid.q4s");
    PendingFile output;
    ASSERT_EQ(output.create(folderTarget), 0);
    std::filesystem::create_directories(folderTarget + "/inside");
    EXPECT_NE(output.finish(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    EXPECT_EQ(filesIn(dir.path()), 2u);
}

TEST(PendingFile, CreationFailureNamesTheReason)
{
    testing_support::TempDir dir;
    PendingFile output;
    EXPECT_EQ(output.create(dir.file("missing/out.txt")), ENOENT);
    EXPECT_EQ(output.finish(), ENOENT);
}

TEST(PendingFile, FilledFromAnotherFileLeavesTheSource)
{
    testing_support::TempDir dir;
    writeText(dir.file("source.jpg"), "picture bytes");
    writeText(dir.file("copy.jpg"), "earlier");
    PendingFile output;
    ASSERT_EQ(output.create(dir.file("copy.jpg")), 0);
    ASSERT_EQ(output.fillFrom(dir.file("source.jpg")), 0);
    ASSERT_EQ(output.finish(Replace::KeepBackup), 0);
    EXPECT_EQ(readText(dir.file("copy.jpg")), "picture bytes");
    EXPECT_EQ(readText(dir.file("source.jpg")), "picture bytes");
    EXPECT_EQ(readText(dir.file("copy.bak")), "earlier");

    PendingFile missing;
    ASSERT_EQ(missing.create(dir.file("other.jpg")), 0);
    EXPECT_EQ(missing.fillFrom(dir.file("no-such.jpg")), ENOENT);
}

TEST(PendingFile, ExtensionReplacedInTheFileNameOnly)
{
    EXPECT_EQ(platform::withExtension("/a.b/scan.q4r", ".bak"), "/a.b/scan.bak");
    EXPECT_EQ(platform::withExtension("/a.b/scan", ".bak"), "/a.b/scan.bak");
}

} // namespace
