// Folder listings: entries kept, paths and sizes by index or name, sorting by time.
#include "core/qls_file_directory.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

void writeAged(const std::string& path, const std::string& text, int hoursOld)
{
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(hoursOld));
}

std::set<std::string> names(const qlsCore::QLSStringArray& array)
{
    std::set<std::string> result;
    for (int i = 0; i < array.GetCount(); ++i)
        result.insert(array[i].getCString());
    return result;
}

TEST(FileDirectory, ListsEveryEntryButTheDotEntries)
{
    testing_support::TempDir dir;
    writeAged(dir.file("a.txt"), "12345", 1);
    writeAged(dir.file("b.txt"), "1", 1);
    std::filesystem::create_directory(dir.file("sub"));

    QLSFileDirectory directory;
    EXPECT_FALSE(directory.IsOpened());
    ASSERT_TRUE(directory.Open((dir.path() + "/").c_str()));
    EXPECT_TRUE(directory.IsOpened());
    EXPECT_EQ(names(directory.GetNames()), (std::set<std::string>{"a.txt", "b.txt", "sub"}));

    for (int i = 0; i < directory.GetNames().GetCount(); ++i) {
        const std::string name = directory.GetNames()[i].getCString();
        EXPECT_EQ(std::string(directory.GetPath(i).getCString()), dir.file(name));
        if (name == "a.txt") {
            EXPECT_EQ(directory.GetSize(i), 5);
        }
    }
    EXPECT_EQ(directory.GetSize("b.txt"), 1);
    EXPECT_LT(directory.GetSize("sub"), 0);
    EXPECT_TRUE(directory.GetPath(3).IsEmpty());
    EXPECT_TRUE(directory.GetPath(-1).IsEmpty());

    EXPECT_TRUE(directory.Close());
    EXPECT_FALSE(directory.IsOpened());
    EXPECT_EQ(directory.GetNames().GetCount(), 0);
}

TEST(FileDirectory, MissingFolderLeavesItClosedAndEmpty)
{
    testing_support::TempDir dir;
    QLSFileDirectory directory;
    EXPECT_FALSE(directory.Open(dir.file("missing").c_str()));
    EXPECT_FALSE(directory.IsOpened());
    EXPECT_EQ(directory.GetNames().GetCount(), 0);
}

TEST(FileDirectory, SortsOldestFirstAndTellsTimes)
{
    testing_support::TempDir dir;
    writeAged(dir.file("new"), "", 1);
    writeAged(dir.file("oldest"), "", 30);
    writeAged(dir.file("middle"), "", 10);
    writeAged(dir.file("older"), "", 20);

    QLSFileDirectory directory;
    ASSERT_TRUE(directory.Open(dir.path().c_str()));
    const qlsCore::QLSStringArray sorted = directory.SortByDateTime();
    const char* expected[] = {"oldest", "older", "middle", "new"};
    ASSERT_EQ(sorted.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(sorted[i].getCString(), expected[i]);
        EXPECT_STREQ(directory.GetNames()[i].getCString(), expected[i]);
    }

    const time_t now = time(nullptr);
    EXPECT_NEAR(static_cast<double>(now - directory.GetDateTime("middle")), 10 * 3600.0, 5);
    EXPECT_EQ(directory.GetDateTime("missing"), 0);
}

} // namespace
