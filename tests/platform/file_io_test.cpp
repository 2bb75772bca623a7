// File calls: creation modes, access, full reads and writes, 64-bit seeking.
#include "platform/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace {

using platform::Access;
using platform::Creation;
using platform::SeekOrigin;

// Whether a program started from this one would hold the file too (a worker keeping an output open).
bool inheritedByChildren(int file)
{
#ifdef _WIN32
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file));
    return ::GetHandleInformation(handle, &flags) == 0 || (flags & HANDLE_FLAG_INHERIT) != 0;
#else
    return (::fcntl(file, F_GETFD) & FD_CLOEXEC) == 0;
#endif
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct CreationCase {
    const char* name;
    Creation creation;
    bool fileExists;
    int error;        // expected errno, 0 when the open succeeds
    int64_t sizeSeen; // size right after a successful open
};

TEST(FileIo, CreationModesOnExistingAndMissingFiles)
{
    const CreationCase cases[] = {
        {"open existing, missing", Creation::OpenExisting, false, ENOENT, 0},
        {"open existing, present", Creation::OpenExisting, true, 0, 3},
        {"create new, missing", Creation::CreateNew, false, 0, 0},
        {"create new, present", Creation::CreateNew, true, EEXIST, 0},
        {"open always, missing", Creation::OpenAlways, false, 0, 0},
        {"open always, present", Creation::OpenAlways, true, 0, 3},
        {"create always, missing", Creation::CreateAlways, false, 0, 0},
        {"create always, present (truncates)", Creation::CreateAlways, true, 0, 0},
    };
    for (const CreationCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const std::string path = dir.file("f.bin");
        if (c.fileExists)
            writeText(path, "old");
        const int file = platform::openFile(path.c_str(), Access::ReadWrite, c.creation);
        if (c.error != 0) {
            EXPECT_EQ(file, platform::invalidFile);
            EXPECT_EQ(platform::lastError(), c.error);
            continue;
        }
        ASSERT_GE(file, 0);
        EXPECT_EQ(platform::fileSize(file), c.sizeSeen);
        EXPECT_FALSE(inheritedByChildren(file));
        EXPECT_EQ(platform::closeFile(file), 0);
    }
}

TEST(FileIo, AccessModeLimitsTheCalls)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("f.bin");
    writeText(path, "abc");
    char byte = 0;

    const int reader = platform::openFile(path.c_str(), Access::Read, Creation::OpenExisting);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(platform::writeFile(reader, "x", 1), -1);
    EXPECT_EQ(platform::readFile(reader, &byte, 1), 1);
    platform::closeFile(reader);

    const int writer = platform::openFile(path.c_str(), Access::Write, Creation::OpenExisting);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(platform::readFile(writer, &byte, 1), -1);
    EXPECT_EQ(platform::writeFile(writer, "x", 1), 1);
    platform::closeFile(writer);
}

TEST(FileIo, ReadStopsShortOnlyAtTheEndAndSeekUsesThreeOrigins)
{
    testing_support::TempDir dir;
    const int file = platform::openFile(dir.file("f.bin").c_str(), Access::ReadWrite, Creation::CreateNew);
    ASSERT_GE(file, 0);
    EXPECT_EQ(platform::writeFile(file, "0123456789", 10), 10);

    EXPECT_EQ(platform::seekFile(file, 2, SeekOrigin::Begin), 2);
    EXPECT_EQ(platform::seekFile(file, 3, SeekOrigin::Current), 5);
    EXPECT_EQ(platform::seekFile(file, -4, SeekOrigin::End), 6);
    char buffer[16] = {};
    EXPECT_EQ(platform::readFile(file, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer), "6789");
    EXPECT_EQ(platform::readFile(file, buffer, sizeof buffer), 0);
    EXPECT_EQ(platform::seekFile(file, -1, SeekOrigin::Begin), -1);
    EXPECT_EQ(platform::closeFile(file), 0);
    EXPECT_EQ(platform::closeFile(file), -1);
}

TEST(FileIo, PositionsAndSizesBeyondFourGibibytes)
{
    testing_support::TempDir dir;
    const int file = platform::openFile(dir.file("sparse.bin").c_str(), Access::ReadWrite, Creation::CreateNew);
    ASSERT_GE(file, 0);
    const int64_t offset = (int64_t{5} << 30) + 7;
    ASSERT_EQ(platform::seekFile(file, offset, SeekOrigin::Begin), offset);
    ASSERT_EQ(platform::writeFile(file, "z", 1), 1);
    EXPECT_EQ(platform::fileSize(file), offset + 1);
    EXPECT_EQ(platform::seekFile(file, -1, SeekOrigin::End), offset);
    EXPECT_EQ(platform::seekFile(file, 0, SeekOrigin::Current), offset);
    platform::closeFile(file);
}

TEST(FileIo, FoldersAndNullPathsAreRefused)
{
    testing_support::TempDir dir;
    EXPECT_EQ(platform::openFile(dir.path().c_str(), Access::Read, Creation::OpenExisting), platform::invalidFile);
    EXPECT_EQ(platform::lastError(), EISDIR);
    EXPECT_EQ(platform::openFile(nullptr, Access::Read, Creation::OpenExisting), platform::invalidFile);
    EXPECT_EQ(platform::lastError(), EINVAL);
}

} // namespace
