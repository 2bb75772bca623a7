// Bytes that a text-mode C runtime would change (line feed, carriage return, and 0x1A, which
// ends a text-mode read on Windows) go through every way of writing and reading a file unchanged.
#include "platform/buffered_writer.h"
#include "platform/file_io.h"
#include "platform/pending_file.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using platform::Access;
using platform::Creation;

// The troublesome bytes alone, in pairs both ways round, at the start and at the end.
const std::string kBytes = std::string("\x1A" "a\n\r\r\n\n\r\x1A\x1A" "b\x00\r\x1A\n", 15) + "z\r\n\x1A";

// Reads the whole file through the platform calls, asking for 8 bytes more than the file size so
// that a read returning extra bytes shows up. It returns the bytes only when the count read equals
// the size; otherwise it returns a message naming both counts.
std::string readWithFileCalls(const std::string& path)
{
    const int file = platform::openFile(path.c_str(), Access::Read, Creation::OpenExisting);
    if (file == platform::invalidFile)
        return "(cannot open)";
    const int64_t size = platform::fileSize(file);
    // A negative size is taken as 0, so the buffer is never given a negative length.
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0) + 8, '\0');
    const int64_t got = platform::readFile(file, bytes.data(), static_cast<int64_t>(bytes.size()));
    platform::closeFile(file);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // For example, a size of 19 with 18 bytes read gives "(size 19 but read 18)" instead of the
    // bytes.
    return size == got ? bytes : "(size " + std::to_string(size) + " but read " + std::to_string(got) + ")";
}

bool writeWith(const std::string& path, const std::function<bool(int file)>& write)
{
    // The file is created or truncated for reading and writing, so each writer starts from an
    // empty file.
    const int file = platform::openFile(path.c_str(), Access::ReadWrite, Creation::CreateAlways);
    if (file == platform::invalidFile)
        return false;
    const bool written = write(file);
    // The file is closed even after a failed write, and the result is true only if both the write
    // and the close succeeded.
    return platform::closeFile(file) == 0 && written;
}

TEST(BinaryBytes, EveryWriterAndReaderKeepsLineEndsAndEndOfFileMarks)
{
    // kBytes holds 19 bytes: 15 from the counted literal, whose length keeps the embedded zero
    // byte, and 4 appended after it.
    const auto size = static_cast<int64_t>(kBytes.size());
    const struct Writer {
        const char* name;
        std::function<bool(int)> write;
    } writers[] = {
        {"writeFile", [&](int file) { return platform::writeFile(file, kBytes.data(), size) == size; }},
        {"writeFileAt over a placeholder",
         [&](int file) {
             // Zeros are written first and then overwritten at offset 0, so the positioned write
             // must replace bytes rather than append them.
             const std::string zeros(kBytes.size(), '\0');
             return platform::writeFile(file, zeros.data(), size) == size &&
                    platform::writeFileAt(file, kBytes.data(), size, 0) == size;
         }},
        {"buffered writer",
         [&](int file) {
             platform::FileSink sink(file);
             // With a 4-byte buffer and one-byte writes, the 19 bytes pass through the writer one
             // at a time with a buffer far smaller than the data.
             platform::BufferedWriter writer(sink, 4);
             for (const char c : kBytes)
                 writer.write(&c, 1);
             return writer.flush() && writer.error() == 0;
         }},
        {"buffered writer patching its start",
         [&](int file) {
             platform::FileSink sink(file);
             platform::BufferedWriter writer(sink, 64);
             // Three zero bytes hold the start while the rest is written, then writeAt patches
             // them. Because 19 bytes fit in the 64-byte buffer, the patch comes before any flush
             // is asked for.
             writer.write("\0\0\0", 3);
             writer.write(kBytes.data() + 3, kBytes.size() - 3);
             return writer.writeAt(0, kBytes.data(), 3) && writer.flush();
         }},
    };
    for (const Writer& writer : writers) {
        // Each writer gets a fresh folder, and the result is checked both through the platform
        // calls and through the C++ library.
        testing_support::TempDir dir;
        const std::string path = dir.file("bytes.bin");
        ASSERT_TRUE(writeWith(path, writer.write)) << writer.name;
        EXPECT_EQ(readWithFileCalls(path), kBytes) << writer.name;
        EXPECT_EQ(testing_support::readText(path), kBytes) << writer.name << ", read by the C++ library";
    }
}

TEST(BinaryBytes, PendingFileMovesTheBytesAsWritten)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("out.las");
    // An earlier file with a CRLF already sits at the path, so finishing with KeepBackup must move
    // it to out.bak byte for byte while the new bytes take its place.
    testing_support::writeText(path, "earlier\r\n");
    platform::PendingFile output;
    ASSERT_EQ(output.create(path), 0);
    ASSERT_TRUE(output.writer().write(kBytes.data(), kBytes.size()));
    ASSERT_EQ(output.finish(platform::Replace::KeepBackup), 0);
    EXPECT_EQ(readWithFileCalls(path), kBytes);
    EXPECT_EQ(testing_support::readText(dir.file("out.bak")), "earlier\r\n");
}

TEST(BinaryBytes, SeekingCountsEveryByte)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("seek.bin");
    testing_support::writeText(path, kBytes);
    const int file = platform::openFile(path.c_str(), Access::Read, Creation::OpenExisting);
    ASSERT_NE(file, platform::invalidFile);
    // Seeking to the end answers the full byte count, 19, with no stop at the first 0x1A.
    EXPECT_EQ(platform::seekFile(file, 0, platform::SeekOrigin::End), static_cast<int64_t>(kBytes.size()));
    // Each position reads the byte that is there, also right after a 0x1A.
    for (const int64_t at : {0, 1, 9, 10, 14, 17, 18}) {
        char byte = 0;
        // Position 9 is the second 0x1A of a pair, 10 is the 'b' after it, 14 follows the 0x1A at
        // 13, and 18 is the final byte, itself 0x1A.
        ASSERT_EQ(platform::seekFile(file, at, platform::SeekOrigin::Begin), at);
        ASSERT_EQ(platform::readFile(file, &byte, 1), 1) << at;
        EXPECT_EQ(byte, kBytes[static_cast<size_t>(at)]) << at;
    }
    platform::closeFile(file);
}

} // namespace
