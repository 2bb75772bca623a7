// Ini saves against what only POSIX systems have: folder and file permission bits and the
// file size limit. A failed save leaves the existing file, the object and the folder alone.
#include "platform/ini_file.h"

#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::readText;
using testing_support::writeText;

using platform::IniFile;
using testing_support::entriesIn;
using testing_support::TempDir;

// Checks that a failed save leaves file, object and folder as they were.
void expectFailedSaveHarmsNothing(const TempDir& folder, const std::string& path, IniFile& ini,
                                  const std::string& value)
{
    const std::string before = readText(path);
    EXPECT_FALSE(ini.WriteString("S", "K", value));
    EXPECT_EQ(readText(path), before);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "old");
    EXPECT_EQ(entriesIn(folder.path()), 1);
}

TEST(IniFile, SaveIntoReadOnlyFolderFailsWithoutDamage)
{
    TempDir folder;
    const std::string path = folder.file("ro.ini");
    writeText(path, "; settings\n[S]\nK=old\n");
    IniFile ini(path);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    const std::string probe = folder.file("probe");
    if (std::ofstream(probe).good()) {
        ::unlink(probe.c_str());
        ::chmod(folder.path().c_str(), 0755);
        GTEST_SKIP() << "this user may write into read-only folders";
    }
    expectFailedSaveHarmsNothing(folder, path, ini, "new");
    ::chmod(folder.path().c_str(), 0755);
}

TEST(IniFile, SaveCutShortByAFileSizeLimitFailsWithoutDamage)
{
    TempDir folder;
    const std::string path = folder.file("limited.ini");
    writeText(path, "; settings\n[S]\nK=old\n");
    IniFile ini(path);

    // The limit holds for root as well, unlike folder permissions; the signal it raises
    // would end the test program, so it is ignored while the limit is low.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    expectFailedSaveHarmsNothing(folder, path, ini, std::string(200, 'v'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(ini.WriteString("S", "K", std::string(200, 'v'))) << "usable again once saves can succeed";
}

TEST(IniFile, SaveKeepsThePermissionsOfTheFile)
{
    TempDir folder;
    const std::string path = folder.file("p.ini");
    writeText(path, "[S]\nK=old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString("S", "K", "new"));
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

} // namespace
