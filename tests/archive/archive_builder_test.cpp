// The builder on its own: which entries it takes, removal, failures while saving, and copies
// of the collected files to folders and destinations.
#include "archive/archive_builder.h"
#include "archive_test_files.h"
#include "core/qls_memory_stream.h"
#include "platform/little_endian.h"
#include "support/failing_stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using archive_testing::pattern;
using archive_testing::readText;
using archive_testing::writeText;
using testing_support::FailingStream;
using Failure = FailingStream::Failure;
using qlsCore::QLSString;

// Each test has its own temporary folder for entry files and a fresh builder.
class Builder : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // Writes a file of the given size filled by pattern and returns its full path, which becomes
    // the entry's path when added.
    std::string fileOf(const std::string& name, size_t size)
    {
        writeText(dir.file(name), pattern(size, 'a'));
        return dir.file(name);
    }

    testing_support::TempDir dir;
    std::unique_ptr<QLSArchiveFileBuilder> builder = std::make_unique<QLSArchiveFileBuilder>();
};

TEST_F(Builder, NamesComeFromThePathAfterItsLastSlash)
{
    const std::string scan = fileOf("a.q4r", 10);
    // Add returns the new entry's index, or -1 when refused; without a given name the name is the
    // path's last component.
    EXPECT_EQ(builder->Add(scan.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(builder->Add(QLSString(scan.c_str()), QLSString("given.q4r")), 1);
    EXPECT_STREQ(builder->GetFileName(0), "a.q4r");
    EXPECT_STREQ(builder->GetFilePath(0), scan.c_str());
    EXPECT_STREQ(builder->GetFileDest(0), "");
    EXPECT_EQ(builder->GetFileSize(0), 10);
    // Entries added from a path carry no stream; their bytes are taken from the file when saving.
    EXPECT_EQ(builder->GetFileStream(0), nullptr);
    EXPECT_STREQ(builder->GetFileName(1), "given.q4r");
#ifndef _WIN32
    // A backslash is an ordinary character of a POSIX file name (on Windows it delimits).
    const std::string backslashed = fileOf("C:\\data\\b.q4r", 10);
    EXPECT_EQ(builder->Add(QLSString(backslashed.c_str()), QLSString(), QLSString("./x/b.q4r")), 2);
    EXPECT_STREQ(builder->GetFileName(2), "C:\\data\\b.q4r");
    EXPECT_STREQ(builder->GetFileDest(2), "./x/b.q4r");
#endif
}

TEST_F(Builder, RefusesEmptyMissingAndUnnamedEntries)
{
    QLSMemoryStream empty, filled;
    ASSERT_EQ(filled.Write("xyz", 3), 3);
    const std::string nothing = fileOf("empty", 0);
    // Refused: an empty file, a missing file, an empty stream, and a stream with a null or empty
    // name; none of them takes an index.
    EXPECT_EQ(builder->Add(nothing.c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(builder->Add(dir.file("missing").c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(builder->Add(&empty, "e", nullptr), -1);
    EXPECT_EQ(builder->Add(&filled, nullptr, nullptr), -1);
    EXPECT_EQ(builder->Add(&filled, QLSString()), -1);
    EXPECT_EQ(builder->GetFileCount(), 0);

    // An empty destination is accepted, and a stream entry's size is the stream's length, with no
    // path.
    EXPECT_EQ(builder->Add(&filled, QLSString("s.txt"), QLSString()), 0);
    EXPECT_EQ(builder->GetFileStream(0), &filled);
    EXPECT_STREQ(builder->GetFilePath(0), "");
    EXPECT_EQ(builder->GetFileSize(0), 3);
}

TEST_F(Builder, HoldsAtMost256Entries)
{
    QLSMemoryStream byte;
    ASSERT_EQ(byte.Write("x", 1), 1);
    // Name lengths repeat every 200 entries, so entries 200 and up duplicate earlier names and are
    // still accepted.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(builder->Add(&byte, QLSString::OfChar('n', 1 + i % 200)), i);
    EXPECT_EQ(builder->Add(&byte, QLSString("one more")), -1);
    // An 80-byte header, 8-byte table head, one 512-byte record per entry, one data byte per entry
    // and an 8-byte trailer: 88 + 131072 + 256 + 8.
    EXPECT_EQ(builder->GetTotalSize(), 88 + 512 * 256 + 256 + 8);

    builder->Clear();
    EXPECT_EQ(builder->GetFileCount(), 0);
    EXPECT_EQ(builder->GetFileName(0), nullptr);
    // An empty archive is still header, table head and trailer: 80 + 8 + 8.
    EXPECT_EQ(builder->GetTotalSize(), 96);
}

TEST_F(Builder, RemoveMovesLaterEntriesDown)
{
    for (const char* name : {"a", "b", "c"})
        builder->Add(fileOf(name, 5).c_str(), nullptr, nullptr);
    // Indices outside 0 to count-1 are rejected and leave the entries unchanged.
    EXPECT_FALSE(builder->Remove(-1));
    EXPECT_FALSE(builder->Remove(3));
    EXPECT_TRUE(builder->Remove(1));
    EXPECT_EQ(builder->GetFileCount(), 2);
    EXPECT_STREQ(builder->GetFileName(0), "a");
    EXPECT_STREQ(builder->GetFileName(1), "c");
    EXPECT_EQ(builder->GetFileName(2), nullptr);
}

TEST_F(Builder, DescriptorPlacesEntriesBackToBack)
{
    builder->Add(fileOf("a", 100).c_str(), nullptr, "dest/a");
    builder->Add(fileOf("b", 200).c_str(), nullptr, nullptr);
    int size = 0;
    // The descriptor holds the entry count and reserved word, then one 512-byte record per entry;
    // offsets start after header and table at 80 + 1032 = 1112, and the second follows the first's
    // 100 bytes at 1212.
    __QLSArchiveFileDescriptor* descriptor = builder->_createDescriptor(&size);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(size, 8 + 2 * 512);
    EXPECT_EQ(qlsCore::loadLE<int32_t>(&descriptor->entryCount), 2);
    EXPECT_EQ(qlsCore::loadLE<int64_t>(&descriptor->entries[0].offset), 1112);
    EXPECT_EQ(qlsCore::loadLE<int64_t>(&descriptor->entries[1].offset), 1212);
    EXPECT_EQ(qlsCore::loadLE<int64_t>(&descriptor->entries[1].size), 200);
    EXPECT_STREQ(descriptor->entries[0].destination, "dest/a");
    // The descriptor comes from the builder and goes back to it to be freed.
    builder->_freeDescriptor(descriptor);
}

TEST_F(Builder, SaveNeverOverwritesAFile)
{
    builder->Add(fileOf("a", 10).c_str(), nullptr, nullptr);
    writeText(dir.file("old.q4a"), "old");
    // -2 both for an existing target file, which keeps its text, and for a null stream.
    EXPECT_EQ(builder->SaveTo(dir.file("old.q4a").c_str()), -2);
    EXPECT_EQ(readText(dir.file("old.q4a")), "old");
    EXPECT_EQ(builder->SaveTo(static_cast<QLSStreamer*>(nullptr)), -2);
}

TEST_F(Builder, SaveFailsWhenAnEntryFileIsGone)
{
    const std::string vanishing = fileOf("gone", 10);
    builder->Add(vanishing.c_str(), nullptr, nullptr);
    std::filesystem::remove(vanishing);
    FailingStream sink;
    // A file removed after Add makes SaveTo return -1.
    EXPECT_EQ(builder->SaveTo(&sink), -1);
}

TEST_F(Builder, SaveFailsWhenAnEntryShrank)
{
    const std::string shrinking = fileOf("shrinks", 100);
    builder->Add(shrinking.c_str(), nullptr, nullptr);
    // Add recorded 100 bytes; the file now holds five, so copying the entry runs short and SaveTo
    // gives -6.
    writeText(shrinking, "short");
    FailingStream sink;
    EXPECT_EQ(builder->SaveTo(&sink), -6);
}

TEST_F(Builder, WriteFailuresGiveTheirCodes)
{
    struct FailureCase {
        const char* where;
        int64_t budget;
        Failure how;
        int expected;
    };
    // Layout: header 0-79, table 80-1111, entries 1112-1411, trailer 1412-1419.
    const FailureCase cases[] = {
        {"header", 40, Failure::Short, -5},  {"header", 0, Failure::Error, -5},
        {"table", 600, Failure::Short, -5},  {"table", 80, Failure::Error, -5},
        {"entry", 1150, Failure::Short, -6}, {"entry", 1300, Failure::Error, -6},
        {"trailer", 1416, Failure::Short, -5}, {"nothing", 1420, Failure::Short, 0},
    };
    QLSMemoryStream second;
    ASSERT_EQ(second.Write(pattern(200, 'A').data(), 200), 200);
    builder->Add(fileOf("a", 100).c_str(), nullptr, nullptr);
    builder->Add(&second, "b", nullptr);
    // Each budget lands in one region: 40 and 0 in the header, 600 and 80 in the table, 1150
    // inside entry a (1112-1211), 1300 inside entry b (1212-1411) and 1416 in the trailer, while
    // the full 1420 bytes lets the save succeed. Failures in entry bytes give -6, all others -5.
    for (const FailureCase& c : cases) {
        FailingStream sink;
        sink.failWritesAfter(c.budget, c.how);
        EXPECT_EQ(builder->SaveTo(&sink), c.expected) << c.where << " " << c.budget;
    }
}

TEST_F(Builder, CopiesFilesToFolderAndDestinations)
{
    QLSMemoryStream stream;
    ASSERT_EQ(stream.Write("xyz", 3), 3);
    const std::string out = dir.file("out/");
    std::filesystem::create_directory(out);
    builder->Add(fileOf("a", 10).c_str(), nullptr, nullptr);
    builder->Add(fileOf("b", 20).c_str(), nullptr, dir.file("b.dest").c_str());
    builder->Add(&stream, "s", nullptr);

    // The folder is used as given, with nothing put between it and the name.
    EXPECT_EQ(builder->CopyToFolder(out.c_str()), 2);
    EXPECT_EQ(readText(out + "a"), pattern(10, 'a'));
    EXPECT_EQ(readText(out + "b"), pattern(20, 'a'));
    // The stream entry has no file path and is not copied, which is why the count above is two.
    EXPECT_FALSE(std::filesystem::exists(out + "s"));
    // Existing files are not replaced.
    EXPECT_EQ(builder->CopyToFolder(out.c_str()), 0);

    // With no prefix only the entry that has a destination is copied, to that destination.
    EXPECT_EQ(builder->CopyToDestination(nullptr), 1);
    EXPECT_EQ(readText(dir.file("b.dest")), pattern(20, 'a'));
    // With a prefix, the entry without a destination goes to the prefix followed by its name; one
    // file is counted.
    EXPECT_EQ(builder->CopyToDestination(dir.file("pre-").c_str()), 1);
    EXPECT_EQ(readText(dir.file("pre-a")), pattern(10, 'a'));
}

TEST_F(Builder, HeaderTextsAreCutTo31Characters)
{
    // A 40-character source reads back as its first 31 characters.
    builder->SetSource(std::string(40, 's').c_str());
    builder->SetTarget("t");
    builder->UniqueID(7);
    EXPECT_EQ(std::string(builder->GetSource()), std::string(31, 's'));
    EXPECT_STREQ(builder->GetTarget(), "t");
    // UniqueID with an argument sets the value that the call without one returns.
    EXPECT_EQ(builder->UniqueID(), 7u);
}

} // namespace
