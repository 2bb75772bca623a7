// The reader on hand-built archive bytes: version 1 archives, every refusal of Read, and tables
// whose texts or extents cannot be trusted.
#include "archive/archive_reader.h"
#include "archive_test_files.h"
#include "platform/little_endian.h"
#include "support/byte_builder.h"
#include "support/failing_stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testing_support::FailingStream;

using testing_support::Bytes;

// Version 1: two entries "hello" and "abc" right after the table.
std::string versionOneArchive()
{
    return Bytes{}
        .u32(0x51415243)      // magic "CRAQ"
        .u32(1)               // version
        .i32(2)               // entry count
        .u32(0)               // reserved
        .i64(8 + 8 + 2 * 256) // entry 0 offset: 528
        .i64(5)               // entry 0 size
        .text("one.txt", 240) // entry 0 name
        .i64(533)             // entry 1 offset
        .i64(3)               // entry 1 size
        .text("two", 240)     // entry 1 name
        .raw("helloabc")      // data area
        .u32(0)               // trailer
        .u32(0x51415243)
        .data;
}

// Version 2: one 4-byte entry "data" with a destination.
std::string versionTwoArchive()
{
    return Bytes{}
        .u32(0x51415243)             // magic "CRAQ"
        .u32(2)                      // version
        .u64(42)                     // unique id
        .text("src", 32)             // source
        .text("dst", 32)             // target
        .i32(1)                      // entry count
        .u32(0)                      // reserved
        .i64(80 + 8 + 512)           // entry 0 offset: 600
        .i64(4)                      // entry 0 size
        .text("d.bin", 240)          // entry 0 name
        .text("/tmp/x/d.bin", 256)   // entry 0 destination
        .raw("data")                 // data area
        .u32(0)                      // trailer
        .u32(0x51415243)
        .data;
}

std::string patched(std::string bytes, size_t at, const std::string& with)
{
    return bytes.replace(at, with.size(), with);
}

std::string le32(int32_t value) { return Bytes{}.i32(value).data; }
std::string le64(int64_t value) { return Bytes{}.i64(value).data; }

std::string readAll(QLSStream* stream)
{
    std::string bytes(64, '\0');
    const int64_t read = stream->Read(bytes.data(), 64);
    bytes.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    return bytes;
}

TEST(ArchiveReadVersionOne, ListsEntriesWithoutDestinationsOrHeaderTexts)
{
    FailingStream archive(0, versionOneArchive());
    QLSArchiveFileReader reader(&archive);
    ASSERT_EQ(reader.Read(), 0);
    ASSERT_EQ(reader.GetFileCount(), 2);
    EXPECT_STREQ(reader.GetFileName(0), "one.txt");
    EXPECT_STREQ(reader.GetFileName(1), "two");
    EXPECT_STREQ(reader.GetFileDest(0), "");
    EXPECT_STREQ(reader.GetFileDest(1), "");
    EXPECT_EQ(reader.UniqueID(), 0u);
    EXPECT_STREQ(reader.GetSource(), "");
    EXPECT_STREQ(reader.GetTarget(), "");
    EXPECT_EQ(readAll(reader.GetStream(1)), "abc");
    EXPECT_EQ(readAll(reader.GetStream(0)), "hello");
}

TEST(ArchiveReadVersionOne, ExtractsToDestinationsOnlyWithAFolder)
{
    testing_support::TempDir dir;
    FailingStream archive(0, versionOneArchive());
    QLSArchiveFileReader reader(&archive);
    ASSERT_EQ(reader.Read(), 0);
    EXPECT_EQ(reader.ExtractToDestination(nullptr), 0);
    EXPECT_EQ(reader.ExtractToDestination(""), 0);
    EXPECT_EQ(reader.ExtractToDestination(dir.path().c_str()), 2);
    EXPECT_EQ(archive_testing::readText(dir.file("one.txt")), "hello");
    EXPECT_EQ(archive_testing::readText(dir.file("two")), "abc");
}

TEST(ArchiveRead, VersionTwoHeaderAndEntry)
{
    FailingStream archive(0, versionTwoArchive());
    QLSArchiveFileReader reader(&archive);
    ASSERT_EQ(reader.Read(), 0);
    EXPECT_EQ(reader.UniqueID(), 42u);
    EXPECT_STREQ(reader.GetSource(), "src");
    EXPECT_STREQ(reader.GetTarget(), "dst");
    EXPECT_STREQ(reader.GetFileName(0), "d.bin");
    EXPECT_STREQ(reader.GetFileDest(0), "/tmp/x/d.bin");
    EXPECT_EQ(readAll(reader.GetStream(0)), "data");
}

struct RefusalCase {
    const char* what;
    std::string bytes;
    int expected;
    const char* reason = "";  // the reader's words for a range it could not read; empty for none
};

TEST(ArchiveRead, EachDamageHasItsOwnCodeAndLeavesTheReaderEmpty)
{
    const std::string v1 = versionOneArchive();
    const std::string v2 = versionTwoArchive();
    const RefusalCase cases[] = {
        {"empty file", "", -2, "the header ends beyond the file (offset 0, length 8, file size 0)"},
        {"seven bytes", v2.substr(0, 7), -2, "the header ends beyond the file (offset 0, length 8, file size 7)"},
        {"wrong magic", patched(v2, 0, "CRAX"), -3},
        {"version 0", patched(v2, 4, le32(0)), -4},
        {"version 3", patched(v2, 4, le32(3)), -5},
        {"version 2 header cut", v2.substr(0, 79), -22,
         "the header ends beyond the file (offset 8, length 72, file size 79)"},
        {"no entry count", v2.substr(0, 83), -6,
         "the entry count ends beyond the file (offset 80, length 4, file size 83)"},
        {"no reserved word", v2.substr(0, 87), -7,
         "the entry table's head ends beyond the file (offset 84, length 4, file size 87)"},
        {"version 1 no entry count", v1.substr(0, 8), -6,
         "the entry count ends beyond the file (offset 8, length 4, file size 8)"},
        {"version 2 table cut", v2.substr(0, 88 + 511), -8,
         "the entry table ends beyond the file (offset 88, length 512, file size 599)"},
        {"version 1 record cut", v1.substr(0, 16 + 256 + 255), -9,
         "the entry table's record 1 ends beyond the file (offset 272, length 256, file size 527)"},
        {"negative entry count", patched(v2, 80, le32(-1)), -10},
        {"257 entries", patched(v2, 80, le32(257)), -10},
        {"version 1 with 257 entries", patched(v1, 8, le32(257)), -10},
    };
    for (const RefusalCase& c : cases) {
        FailingStream archive(0, c.bytes);
        QLSArchiveFileReader reader(&archive);
        EXPECT_EQ(reader.Read(), c.expected) << c.what;
        EXPECT_EQ(reader.GetFileCount(), 0) << c.what;
        EXPECT_EQ(reader.GetFileName(0), nullptr) << c.what;
        EXPECT_EQ(reader.UniqueID(), 0u) << c.what;
        EXPECT_EQ(reader.ReadFailure() ? reader.ReadFailure()->text() : "", c.reason) << c.what;

        // A refused archive can be replaced and read again.
        FailingStream good(0, v2);
        EXPECT_EQ(reader.SetStream(&good), &archive);
        EXPECT_EQ(reader.Read(), 0) << c.what;
        EXPECT_FALSE(reader.ReadFailure()) << c.what;
    }
}

TEST(ArchiveRead, RefusedEntryCountStopsBeforeTheTable)
{
    FailingStream archive(0, patched(versionTwoArchive(), 80, le32(100000)));
    QLSArchiveFileReader reader(&archive);
    EXPECT_EQ(reader.Read(), -10);
    EXPECT_EQ(archive.GetPosition(), 88);
}

TEST(ArchiveRead, WithoutStreamAndOnlyOnce)
{
    QLSArchiveFileReader reader;
    EXPECT_EQ(reader.Read(), -1);

    // An archive without entries stays readable: nothing marks it as loaded.
    FailingStream empty(0, patched(versionTwoArchive(), 80, le32(0)));
    reader.SetStream(&empty);
    EXPECT_EQ(reader.Read(), 0);
    EXPECT_EQ(reader.GetFileCount(), 0);
    EXPECT_EQ(reader.Read(), 0);

    FailingStream loaded(0, versionTwoArchive());
    reader.SetStream(&loaded);
    EXPECT_EQ(reader.Read(), 0);
    EXPECT_EQ(reader.Read(), -999);
}

TEST(ArchiveRead, OwnedStreamIsDestroyedWhenReplaced)
{
    QLSArchiveFileReader reader(new FailingStream(0, versionTwoArchive()));
    reader.SetStreamOwned(true);
    // Under the sanitizer a leak or double free of the replaced stream shows here.
    EXPECT_EQ(reader.SetStream(nullptr), nullptr);
    EXPECT_EQ(reader.SetStream(nullptr), nullptr);
}

TEST(ArchiveRead, TextsFilledToTheirEndAreCutInsideTheirField)
{
    std::string bytes = versionTwoArchive();
    bytes = patched(bytes, 16, std::string(64, 's'));         // source and target without terminator
    bytes = patched(bytes, 88 + 16, std::string(496, 'n'));   // name and destination without terminator
    FailingStream archive(0, bytes);
    QLSArchiveFileReader reader(&archive);
    ASSERT_EQ(reader.Read(), 0);
    EXPECT_EQ(std::string(reader.GetSource()), std::string(31, 's'));
    EXPECT_EQ(std::string(reader.GetTarget()), std::string(31, 's'));
    EXPECT_EQ(std::string(reader.GetFileName(0)), std::string(239, 'n'));
    EXPECT_EQ(std::string(reader.GetFileDest(0)), std::string(255, 'n'));
}

std::string withEntryExtent(std::string archive, size_t recordAt, int64_t offset, int64_t size)
{
    return patched(std::move(archive), recordAt, le64(offset) + le64(size));
}

// Every entry must lie between the end of the table and the trailer; a table that says
// otherwise is refused whole, before any entry is read or copied.
TEST(ArchiveRead, EntriesOutsideTheDataAreaAreRefused)
{
    const std::string v1 = versionOneArchive();
    const std::string v2 = versionTwoArchive();
    constexpr size_t v2Record = 88;
    constexpr size_t v1SecondRecord = 16 + 256;
    const RefusalCase cases[] = {
        {"past the archive end", withEntryExtent(v2, v2Record, 600, 1000), -11},
        {"into the trailer", withEntryExtent(v2, v2Record, 600, 5), -11},
        {"starting in the trailer", withEntryExtent(v2, v2Record, 604, 1), -11},
        {"size 2^62", withEntryExtent(v2, v2Record, 600, int64_t{1} << 62), -11},
        {"negative offset", withEntryExtent(v2, v2Record, -8, 4), -11},
        {"negative size", withEntryExtent(v2, v2Record, 600, -4), -11},
        {"offset plus size overflows", withEntryExtent(v2, v2Record, INT64_MAX - 2, 4), -11},
        {"inside the entry table", withEntryExtent(v2, v2Record, 88, 4), -11},
        {"the archive itself", withEntryExtent(v2, v2Record, 0, int64_t(v2.size())), -11},
        {"archive cut inside its last entry", v2.substr(0, 602), -11},
        {"lost trailer, entry cut short", v2.substr(0, v2.size() - 9), -11},
        {"version 1 second entry past the end", withEntryExtent(v1, v1SecondRecord, 533, 4), -11},
    };
    for (const RefusalCase& c : cases) {
        FailingStream archive(0, c.bytes);
        QLSArchiveFileReader reader(&archive);
        EXPECT_EQ(reader.Read(), c.expected) << c.what;
        EXPECT_EQ(reader.GetFileCount(), 0) << c.what;
        EXPECT_EQ(reader.GetStream(0), nullptr) << c.what;
    }

    // The edges themselves are inside: an empty entry right before the trailer, an entry
    // right after the table, one ending where the trailer begins, and whole entries of an
    // archive that lost its trailer.
    const std::string edges[] = {withEntryExtent(v2, v2Record, 604, 0), v2, withEntryExtent(v2, v2Record, 601, 3),
                                 v2.substr(0, v2.size() - 8), v2.substr(0, v2.size() - 3)};
    for (const std::string& bytes : edges) {
        FailingStream archive(0, bytes);
        QLSArchiveFileReader reader(&archive);
        EXPECT_EQ(reader.Read(), 0);
    }
}

} // namespace
