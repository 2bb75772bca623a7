// File streams: open flags and their errors, closing, the destructor's write-out, sizes.
#include "core/qls_file_stream.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

struct OpenCase {
    unsigned flags;
    bool fileExists;
    int result;
    bool canRead, canWrite;
    const char* contentAfterWrite; // the file after writing "XY" at the start, when allowed
};

TEST(FileStream, OpenFlagsChooseCreationAndAccess)
{
    const OpenCase cases[] = {
        {0x0100, false, -ENOENT, false, false, nullptr},
        {0x0100, true, 0, true, false, "old"},
        {0x0200, true, 0, false, true, "XYd"},
        {0x0000, true, 0, true, true, "XYd"},
        {0x0201, true, -EEXIST, false, false, nullptr},
        {0x0281, true, -EEXIST, false, false, nullptr},
        {0x0201, false, 0, false, true, "XY"},
        {0x0302, false, 0, true, true, "XY"},
        {0x0302, true, 0, true, true, "XYd"},
        {0x0305, true, 0, true, true, "XY"},
        {0x0307, true, 0, true, true, "XY"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << (c.fileExists ? " existing" : " missing"));
        testing_support::TempDir dir;
        const std::string path = dir.file("f.bin");
        if (c.fileExists)
            writeText(path, "old");
        QLSFileStream stream;
        ASSERT_EQ(stream.Open(path.c_str(), c.flags), c.result);
        if (c.result != 0)
            continue;
        char byte;
        EXPECT_EQ(stream.Read(&byte, 1) >= 0, c.canRead);
        stream.SetPosition(0);
        EXPECT_EQ(stream.Write("XY") == 2, c.canWrite);
        EXPECT_EQ(stream.Close(), 0);
        EXPECT_EQ(readText(path), c.contentAfterWrite);
    }
}

TEST(FileStream, OpenFailureCodesAreNegatedSystemCodes)
{
    testing_support::TempDir dir;
    QLSFileStream stream;
    EXPECT_EQ(stream.Open(dir.path().c_str(), QLSFileStream::ofWrite), -EISDIR);
    EXPECT_EQ(stream.Open(dir.file("no/such/file").c_str(), 0x0305), -ENOENT);
    EXPECT_EQ(stream.Open(nullptr, QLSFileStream::ofRead), -EINVAL);
}

TEST(FileStream, OpenWhileOpenKeepsTheFirstFile)
{
    testing_support::TempDir dir;
    writeText(dir.file("first"), "first");
    writeText(dir.file("second"), "second");
    QLSFileStream stream;
    ASSERT_EQ(stream.Open(dir.file("first").c_str(), QLSFileStream::ofRead), 0);
    EXPECT_EQ(stream.Open(dir.file("second").c_str(), QLSFileStream::ofRead), -1);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "first");

    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(stream.Close(), -1);
    EXPECT_EQ(stream.Read(buffer, 1), -1);
    EXPECT_EQ(stream.Open(dir.file("second").c_str(), QLSFileStream::ofRead), 0);
    EXPECT_EQ(stream.GetSize(), 6);
}

TEST(FileStream, PendingBytesReachTheFileOnCloseAndDestruction)
{
    testing_support::TempDir dir;
    {
        QLSFileStream stream(65536);
        ASSERT_EQ(stream.Open(dir.file("closed").c_str(), 0x0201), 0);
        EXPECT_EQ(stream.Write("pending"), 7);
        EXPECT_EQ(readText(dir.file("closed")), "");
        EXPECT_EQ(stream.Close(), 0);
        EXPECT_EQ(readText(dir.file("closed")), "pending");
    }
    {
        QLSFileStream stream(65536);
        ASSERT_EQ(stream.Open(dir.file("destroyed").c_str(), 0x0201), 0);
        EXPECT_EQ(stream.WriteLn("pending"), 9);
    }
    EXPECT_EQ(readText(dir.file("destroyed")), "pending\r\n");

    // Closed streams refuse the write-out; Close reports that and not a plain -1.
    QLSFileStream closed(16);
    EXPECT_EQ(closed.Write("x"), 1);
    EXPECT_EQ(closed.Close(), -1);
}

TEST(FileStream, SeekFromTheEndMovesBackAndStatKeepsThe32LowBitsOfTheSize)
{
    testing_support::TempDir dir;
    QLSFileStream stream;
    ASSERT_EQ(stream.Open(dir.file("big").c_str(), 0x0305), 0);
    const int64_t size = (int64_t{1} << 32) + 5;
    ASSERT_EQ(stream.SetPosition(size - 1), size - 1);
    ASSERT_EQ(stream.Write("!"), 1);
    EXPECT_EQ(stream.GetSize(), size);
    EXPECT_EQ(stream.Seek(QLSStream::spEnd, 3), size - 3);
    EXPECT_EQ(stream.SeekForward(1), size - 2);
    EXPECT_EQ(stream.Seek(QLSStream::spEnd, INT64_MIN), -1);
    EXPECT_TRUE(!stream.IsEOF() && !stream.IsBOF());

    struct stat status;
    std::memset(&status, 0xff, sizeof status);
    ASSERT_EQ(stream.Stat(&status), 0);
    EXPECT_EQ(status.st_size, 5);
    EXPECT_EQ(status.st_mode, 0u);
    EXPECT_EQ(status.st_mtime, 0);
    stream.Close();
    EXPECT_EQ(stream.Stat(&status), -1);
}

} // namespace
