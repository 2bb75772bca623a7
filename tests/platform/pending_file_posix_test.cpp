// A settings file replaced through a pending output keeps the permission bits of the file it
// replaces (POSIX; Windows files take the folder's access lists).
#include "platform/pending_file.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

using platform::Durability;
using platform::PendingFile;
using platform::Replace;
using testing_support::readText;
using testing_support::writeText;

TEST(PendingFile, SyncedFinishKeepsTheEarlierFilesPermissions)
{
    testing_support::TempDir dir;
    const std::string target = dir.file("settings.ini");
    writeText(target, "[a]\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    PendingFile output;
    ASSERT_EQ(output.create(target), 0);
    output.writer().write("[b]\n", 4);
    ASSERT_EQ(output.finish(Replace::Overwrite, Durability::Synced), 0);
    EXPECT_EQ(readText(target), "[b]\n");
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

} // namespace
