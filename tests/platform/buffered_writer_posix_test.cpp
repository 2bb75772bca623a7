// The file sink's errno on a real file of limited size (the POSIX file size limit).
#include "platform/buffered_writer.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::BufferedWriter;

// A real file under a file size limit: the sink's short write comes with the system's errno.
TEST(BufferedWriter, FileSinkKeepsTheErrnoOfAFileSizeLimit)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("limited");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int file = platform::openFile(path.c_str(), platform::Access::Write, platform::Creation::CreateAlways);
        platform::FileSink sink(file);
        BufferedWriter writer(sink, 256);
        const std::string block(100, 'b');
        for (int i = 0; i < 30; ++i)
            writer.write(block.data(), block.size());
        writer.flush();
        _exit(writer.error() == EFBIG && writer.written() == 1000 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
