// File streams: open flags and their errors, closing, the destructor's write-out, sizes;
// the file utilities: copy, rename, remove, sizes, whole-file reads, temporary names.
#include "core/qls_file_stream.h"
#include "core/qls_memory_stream.h"
#include "core/qls_progress.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using testing_support::readText;
using testing_support::writeText;

std::string pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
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
        // A refused write is kept and reported when the file is closed.
        EXPECT_EQ(stream.Close(), c.canWrite ? 0 : -1);
        EXPECT_EQ(readText(path), c.contentAfterWrite);
    }
}

TEST(FileStream, OpenFailureCodesAreNegatedSystemCodes)
{
    testing_support::TempDir dir;
    QLSFileStream stream;
    EXPECT_EQ(stream.Open(dir.path().c_str(), QLSFileStream::ofWrite), -EISDIR);
    EXPECT_EQ(stream.Open(dir.file("no/such/file").c_str(), 0x0305), -ENOENT);
    EXPECT_EQ(stream.Open(dir.path().c_str(), QLSFileStream::ofRead), -EISDIR);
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
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(stream.Stat(&status), -1);
}

// Records what the copies report to the process-wide progress object.
class ProgressRecorder : public QLSProgress {
public:
    ProgressRecorder() { theProgress.Delegate(this); }
    ~ProgressRecorder() override { theProgress.Delegate(nullptr); }
    int Started() override { return 1; }
    using QLSProgress::Progress;
    void Progress(int percent) override { seen.push_back(percent); }

    std::vector<int> seen;
};

TEST(FileUtilities, CopyReportsProgressInChunksChosenBySize)
{
    testing_support::TempDir dir;
    const std::string small = pattern(40000);
    writeText(dir.file("small"), small);
    {
        ProgressRecorder progress;
        EXPECT_EQ(QLSFileStream::copy(dir.file("small copy").c_str(), dir.file("small").c_str(), false, true), 0);
        // 4096-byte chunks of a 40000-byte file.
        EXPECT_EQ(progress.seen, (std::vector<int>{0, 10, 20, 30, 40, 51, 61, 71, 81, 92, 100, 0}));
    }
    EXPECT_EQ(readText(dir.file("small copy")), small);

    const std::string large = pattern(2 * 1048576);
    writeText(dir.file("large"), large);
    {
        ProgressRecorder progress;
        const qlsCore::QLSString destination(dir.file("large copy").c_str());
        EXPECT_EQ(QLSFileStream::copy(destination, qlsCore::QLSString(dir.file("large").c_str()), false, true), 0);
        // 64 chunks of 32768 bytes between the two resets to 0.
        ASSERT_EQ(progress.seen.size(), 66u);
        EXPECT_EQ(progress.seen[64], 100);
    }
    EXPECT_EQ(readText(dir.file("large copy")), large);
}

TEST(FileUtilities, CopyNeverReplacesAndReportsTheFailingOpen)
{
    testing_support::TempDir dir;
    writeText(dir.file("source"), "new");
    writeText(dir.file("existing"), "keep me");
    EXPECT_EQ(QLSFileStream::copy(dir.file("existing").c_str(), dir.file("source").c_str()), -EEXIST);
    EXPECT_EQ(readText(dir.file("existing")), "keep me");

    EXPECT_EQ(QLSFileStream::copy(dir.file("target").c_str(), dir.file("missing").c_str()), -ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir.file("target")));
}

TEST(FileUtilities, RenameRefusesAnExistingTargetAndRemoveReportsMissingFiles)
{
    testing_support::TempDir dir;
    writeText(dir.file("a"), "a");
    writeText(dir.file("b"), "b");
    EXPECT_EQ(QLSFileStream::rename(dir.file("b").c_str(), dir.file("a").c_str()), -1);
    EXPECT_EQ(readText(dir.file("a")), "a");
    EXPECT_EQ(readText(dir.file("b")), "b");
    const qlsCore::QLSString c(dir.file("c").c_str());
    EXPECT_EQ(QLSFileStream::rename(c, qlsCore::QLSString(dir.file("a").c_str())), 0);
    EXPECT_EQ(readText(dir.file("c")), "a");

    EXPECT_EQ(QLSFileStream::remove(c), 0);
    EXPECT_EQ(QLSFileStream::remove(dir.file("c").c_str()), -1);
}

TEST(FileUtilities, ExistenceAndSizeMeanReadableFiles)
{
    testing_support::TempDir dir;
    writeText(dir.file("f"), "12345");
    EXPECT_TRUE(QLSFileStream::exists(dir.file("f").c_str()));
    EXPECT_EQ(QLSFileStream::getFileSize(qlsCore::QLSString(dir.file("f").c_str())), 5);
    EXPECT_FALSE(QLSFileStream::exists(dir.path().c_str()));
    EXPECT_FALSE(QLSFileStream::exists(dir.file("missing").c_str()));
    EXPECT_EQ(QLSFileStream::getFileSize(dir.file("missing").c_str()), -ENOENT);

    struct stat status;
    status.st_size = 77;
    EXPECT_EQ(QLSFileStream::stat(dir.file("missing").c_str(), &status), -ENOENT);
    EXPECT_EQ(status.st_size, 77);
}

TEST(FileUtilities, FileContentsOnlyBelowOneMebibyte)
{
    testing_support::TempDir dir;
    struct Case {
        size_t size;
        bool returned;
    } cases[] = {{0, false}, {1, true}, {1048575, true}, {1048576, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes = pattern(c.size);
        writeText(dir.file("f"), bytes);
        const qlsCore::QLSString contents = QLSFileStream::getFileContents(dir.file("f").c_str());
        EXPECT_EQ(std::string(contents.getCString()), c.returned ? bytes : "");
    }
    EXPECT_TRUE(QLSFileStream::getFileContents(qlsCore::QLSString(dir.file("missing").c_str())).IsEmpty());
}

TEST(FileUtilities, CopyFromAPathOrAStream)
{
    testing_support::TempDir dir;
    writeText(dir.file("f"), "file text");
    QLSMemoryStream memory;
    EXPECT_EQ(memory.CopyFrom(dir.file("f").c_str()), 0);
    EXPECT_EQ(memory.CopyFrom(dir.file("missing").c_str()), -ENOENT);

    QLSFileStream file;
    ASSERT_EQ(file.Open(dir.file("g").c_str(), 0x0305), 0);
    memory.SetPosition(5);
    EXPECT_EQ(file.CopyFrom(memory), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(readText(dir.file("g")), "text");
}

TEST(FileUtilities, TemporaryNamesAreNewEmptyFilesInTheTemporaryFolder)
{
    testing_support::TempDir dir;
    const testing_support::ScopedVariable folder("TMPDIR", dir.path().c_str());
    const std::string prefix = dir.path() + "/R61";
    EXPECT_EQ(std::string(QLSFileStream::getTempPath().getCString()), dir.path() + "/");

    const qlsCore::QLSString plain = QLSFileStream::getTempFileName();
    EXPECT_EQ(std::string(plain.getCString()).rfind(prefix, 0), 0u);
    EXPECT_EQ(std::filesystem::file_size(plain.getCString()), 0u);

    QLSFileStream* stream = nullptr;
    const qlsCore::QLSString withStream = QLSFileStream::getTempFileName(&stream);
    EXPECT_NE(withStream, plain);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Write("abc"), 3);
    EXPECT_EQ(stream->SetPosition(0), 0);
    char buffer[3];
    EXPECT_EQ(stream->Read(buffer, 3), 3);
    delete stream;
    EXPECT_EQ(readText(withStream.getCString()), "abc");
}

TEST(FileUtilities, NoTemporaryNameWhenTheFolderIsMissing)
{
    testing_support::TempDir dir;
    const testing_support::ScopedVariable folder("TMPDIR", dir.file("missing").c_str());
    QLSFileStream earlier;
    QLSFileStream* stream = &earlier;
    EXPECT_TRUE(QLSFileStream::getTempFileName(&stream).IsEmpty());
    EXPECT_EQ(stream, nullptr);
}

} // namespace

// /dev/full refuses every write with ENOSPC, as a full disk does.
TEST(FileStream, CloseReportsAFailedFinalWriteOut)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (uint64_t capacity : {uint64_t{0}, uint64_t{64}}) {
        SCOPED_TRACE(capacity);
        QLSFileStream stream(capacity);
        ASSERT_EQ(stream.Open("/dev/full", QLSFileStream::ofWrite), 0);
        // Buffered, the bytes are only pending and the write looks accepted.
        EXPECT_EQ(stream.Write("pending") == 7, capacity != 0);
        EXPECT_EQ(stream.Close(), -1);
        EXPECT_EQ(stream.WriteError(), ENOSPC);
        // A file opened anew starts without the old failure.
        ASSERT_EQ(stream.Open("/dev/null", QLSFileStream::ofWrite), 0);
        EXPECT_EQ(stream.WriteError(), 0);
        EXPECT_EQ(stream.Write("fine"), 4);
        EXPECT_EQ(stream.Close(), 0);
    }
}
