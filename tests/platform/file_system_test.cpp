// File-system calls: refusing moves, temporary names, folders and wildcard listing.
#include "platform/file_system.h"
#include "platform/utf8_path.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

using testing_support::readText;
using testing_support::writeText;

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileSystem, MoveRefusesAnExistingTargetAndLeavesBothFiles)
{
    testing_support::TempDir dir;
    const std::string from = dir.file("from"), to = dir.file("to");
    writeText(from, "source");
    writeText(to, "target");
    EXPECT_EQ(platform::moveFile(from.c_str(), to.c_str()), -1);
    EXPECT_EQ(platform::lastError(), EEXIST);
    EXPECT_EQ(readText(from), "source");
    EXPECT_EQ(readText(to), "target");

    const std::string free = dir.file("free");
    EXPECT_EQ(platform::moveFile(from.c_str(), free.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(readText(free), "source");
}

TEST(FileSystem, DeleteAndCreateFolderReportTheirErrors)
{
    testing_support::TempDir dir;
    const std::string file = dir.file("f");
    writeText(file, "x");
    EXPECT_EQ(platform::deleteFile(file.c_str()), 0);
    EXPECT_EQ(platform::deleteFile(file.c_str()), -1);
    EXPECT_EQ(platform::lastError(), ENOENT);

    const std::string folder = dir.file("sub");
    EXPECT_EQ(platform::createFolder(folder.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(platform::createFolder(folder.c_str()), -1);
    EXPECT_EQ(platform::lastError(), EEXIST);
}

TEST(FileSystem, ModificationTimeOfPresentAndMissingNames)
{
    testing_support::TempDir dir;
    const std::string file = dir.file("f");
    writeText(file, "x");
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    int64_t seconds = 0;
    ASSERT_TRUE(platform::modificationTime(file.c_str(), seconds));
    const int64_t now = static_cast<int64_t>(time(nullptr));
    EXPECT_NEAR(static_cast<double>(now - seconds), 48.0 * 3600, 5);
    EXPECT_FALSE(platform::modificationTime(dir.file("missing").c_str(), seconds));
}

TEST(FileSystem, TempFilesAreUniqueEmptyAndCarryThePrefix)
{
    testing_support::TempDir dir;
    const std::string first = platform::createTempFile(dir.path(), "R61");
    const std::string second = platform::createTempFile(dir.path() + "/", "R61");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        EXPECT_EQ(name.rfind(dir.path() + "/R61", 0), 0u) << name;
        EXPECT_EQ(name.size(), dir.path().size() + 1 + 3 + 6);
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
    }
    EXPECT_EQ(platform::createTempFile(dir.file("missing"), "R61"), "");
}

TEST(FileSystem, TempFolderFollowsTmpdir)
{
    testing_support::ScopedVariable tmpdir("TMPDIR", nullptr);
    // Without TMPDIR the system's own folder: /tmp, or on Windows the one GetTempPath names.
    std::string systemFolder = std::filesystem::temp_directory_path().generic_string();
    if (systemFolder.size() > 1 && systemFolder.back() == '/')
        systemFolder.pop_back();
    EXPECT_EQ(platform::tempFolder(), systemFolder);
    testing_support::setVariable("TMPDIR", "/some/where");
    EXPECT_EQ(platform::tempFolder(), "/some/where");
    testing_support::setVariable("TMPDIR", "");
    EXPECT_EQ(platform::tempFolder(), systemFolder);
}

TEST(FileSystem, ProgramFolderHoldsThisProgram)
{
    const std::string folder = platform::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(platform::utf8Path(folder).is_absolute()) << folder;
    EXPECT_EQ(folder.find('\\'), std::string::npos) << "the product's delimiters: " << folder;
    // Windows programs carry their extension.
    EXPECT_TRUE(std::filesystem::exists(platform::utf8Path(folder + "/tests_platform")) ||
                std::filesystem::exists(platform::utf8Path(folder + "/tests_platform.exe")));
}

TEST(FileSystem, ListingSkipsDotEntriesAndWildcardsFoldCaseOnRequest)
{
    testing_support::TempDir dir;
    for (const char* name : {"A.JPG", "b.jpg", "c.png"})
        writeText(dir.file(name), "x");
    std::filesystem::create_directory(dir.file("sub.jpg"));

    const platform::FolderListing all = platform::listFolder(dir.path());
    EXPECT_EQ(all.failure, platform::ListFailure::None);
    EXPECT_EQ(sorted(all.names), (std::vector<std::string>{"A.JPG", "b.jpg", "c.png", "sub.jpg"}));

    EXPECT_EQ(sorted(platform::findFiles(dir.path(), "*.jpg", true).names),
              (std::vector<std::string>{"b.jpg", "sub.jpg"}));
    EXPECT_EQ(sorted(platform::findFiles(dir.path(), "*.jpg", false).names),
              (std::vector<std::string>{"A.JPG", "b.jpg", "sub.jpg"}));
    EXPECT_EQ(sorted(platform::findFiles(dir.path(), "?.[JP]*", true).names), (std::vector<std::string>{"A.JPG"}));

    const platform::FolderListing missing = platform::listFolder(dir.file("none"));
    EXPECT_EQ(missing.failure, platform::ListFailure::Open);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_TRUE(missing.names.empty());
}

TEST(FileSystem, WildcardsMatchAsTheShellDoes)
{
    // The same answers from fnmatch on POSIX systems and from the matcher of the Windows build.
    struct Case {
        const char* pattern;
        const char* name;
        bool caseSensitive;
        bool matches;
    } cases[] = {
        {"*.q4a", "Station001.q4a", true, true},
        {"*.q4a", "Station001.Q4A", true, false},
        {"*.q4a", "Station001.Q4A", false, true},
        {"*.q4a", "Station001.q4a.part", true, false},
        {"*", "", true, true},
        {"?", "", true, false},
        {"a*b*c", "aXbYbZc", true, true},
        {"a*b*c", "aXbYbZ", true, false},
        {"*.*", "noextension", true, false},
        {"??.txt", "ab.txt", true, true},
        {"??.txt", "abc.txt", true, false},
        {"[UD]*.jpg", "U0001.jpg", true, true},
        {"[UD]*.jpg", "E0001.jpg", true, false},
        {"[!UD]*.jpg", "E0001.jpg", true, true},
        {"[a-c]x", "bx", true, true},
        {"[a-c]x", "Bx", false, true},
        {"[a-c]x", "dx", true, false},
        {"[abc", "[abc", true, true},
        {"\\*", "*", true, true},
        {"\\*", "a", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::matchesWildcard(c.pattern, c.name, c.caseSensitive), c.matches)
            << c.pattern << " against \"" << c.name << "\" (case " << (c.caseSensitive ? "kept" : "folded") << ")";
}

TEST(FileSystem, NamesBeyondAsciiWorkInEveryCall)
{
    testing_support::TempDir dir;
    // A folder and archive names as surveyors give them: accents, CJK, a character beyond the BMP.
    const std::string folder = dir.file("Vermessung-\xC3\xA9t\xC3\xA9-\xE6\xB8\xAC\xE9\x87\x8F");
    ASSERT_EQ(platform::createFolder(folder.c_str()), 0);
    platform::PathKind kind = platform::PathKind::Missing;
    ASSERT_EQ(platform::examinePath(folder.c_str(), kind), 0);
    EXPECT_EQ(kind, platform::PathKind::Folder);

    const std::string name = "Stra\xC3\x9F" "e-\xF0\x9F\x93\x90.q4a";
    const std::string path = folder + "/" + name;
    writeText(path, "bytes");
    EXPECT_EQ(readText(path), "bytes");
    EXPECT_EQ(platform::findFiles(folder, "*.Q4A", false).names, std::vector<std::string>{name});

    const std::string moved = folder + "/\xC3\x85rhus.q4a";
    ASSERT_EQ(platform::moveFile(path.c_str(), moved.c_str()), 0);
    writeText(path, "newer");
    ASSERT_EQ(platform::replaceFile(path.c_str(), moved.c_str()), 0);
    EXPECT_EQ(readText(moved), "newer");
    ASSERT_EQ(platform::examinePath(path.c_str(), kind), 0);
    EXPECT_EQ(kind, platform::PathKind::Missing);
    ASSERT_EQ(platform::linkFile(moved.c_str(), path.c_str()), 0);
    EXPECT_EQ(readText(path), "newer");
    EXPECT_EQ(platform::deleteFile(moved.c_str()), 0);
    EXPECT_EQ(sorted(platform::listFolder(folder).names), std::vector<std::string>{name});
}

// std::filesystem reads a std::string in the system's narrow character set (not UTF-8 on Windows):
// the product's paths reach it and come back from it through utf8Path and utf8Text.
TEST(FileSystem, StandardLibraryPathsKeepNamesBeyondAscii)
{
    testing_support::TempDir dir;
    const std::string folder = dir.file("Vermessung-\xC3\xA9t\xC3\xA9-\xE6\xB8\xAC\xE9\x87\x8F");
    const std::string name = "St\xC3\xA4tion-\xF0\x9F\x93\x90.q4a";
    std::error_code error;
    ASSERT_TRUE(std::filesystem::create_directories(platform::utf8Path(folder), error)) << error.message();
    platform::PathKind kind = platform::PathKind::Missing;
    ASSERT_EQ(platform::examinePath(folder.c_str(), kind), 0);
    EXPECT_EQ(kind, platform::PathKind::Folder) << "the folder under the name the platform calls use";

    writeText(folder + "/" + name, "bytes");
    EXPECT_EQ(std::filesystem::file_size(platform::utf8Path(folder + "/" + name), error), 5u) << error.message();
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(platform::utf8Path(folder), error))
        listed.push_back(platform::utf8Text(entry.path().filename()));
    EXPECT_EQ(listed, std::vector<std::string>{name});
    EXPECT_EQ(platform::utf8Text(platform::utf8Path(folder + "/" + name).stem()), "St\xC3\xA4tion-\xF0\x9F\x93\x90");
    EXPECT_EQ(std::filesystem::remove_all(platform::utf8Path(folder), error), 2u) << error.message();
}

TEST(FileSystem, TempFoldersAreNewEmptyFoldersWithThePrefix)
{
    const std::string first = platform::createTempFolder("qrl-unique-");
    const std::string second = platform::createTempFolder("qrl-unique-");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second}) {
        EXPECT_EQ(folder.substr(0, platform::tempFolder().size() + 1), platform::tempFolder() + "/");
        EXPECT_NE(folder.find("/qrl-unique-"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        std::filesystem::remove(folder);
    }
}

} // namespace
