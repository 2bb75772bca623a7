// Ini settings files: hand-edited layouts read as people mean them, writes that keep every
// other line, and saves that fail without touching the existing file.
#include "platform/ini_file.h"

#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::readText;
using testing_support::writeText;

using platform::IniFile;
using testing_support::entriesIn;
using testing_support::TempDir;

TEST(IniFile, HandEditedLayoutsReadAsMeant)
{
    struct Case {
        const char* what;
        const char* content;
        const char* section;
        const char* key;
        const char* expected; // nullptr: the default is returned
    };
    const Case cases[] = {
        {"blanks around =", "[S]\n  Key \t=  value  \n", "S", "Key", "value"},
        {"CR LF line ends", "[S]\r\nKey=value\r\nOther=x\r\n", "S", "Key", "value"},
        {"no final newline", "[S]\nKey=last", "S", "Key", "last"},
        {"duplicate key: first wins", "[S]\nKey=first\nKey=second\n", "S", "Key", "first"},
        {"comma stays in the value", "[S]\nKey=0,15\n", "S", "Key", "0,15"},
        {"= inside the value", "[S]\nKey=a=b\n", "S", "Key", "a=b"},
        {"empty value", "[S]\nKey=\n", "S", "Key", ""},
        {"case of names ignored", "[EdmFnCoeffs]\nuseOVERRIDES=1\n", "EDMFNCOEFFS", "UseOverrides", "1"},
        {"blanks inside brackets", "[ S ]\nKey=v\n", "S", "Key", "v"},
        {"byte order mark", "\xEF\xBB\xBF[S]\nKey=v\n", "S", "Key", "v"},
        {"commented key", "[S]\n;Key=v\n", "S", "Key", nullptr},
        {"key of another section", "[S]\n[T]\nKey=v\n", "S", "Key", nullptr},
        {"key before any section", "Key=v\n[S]\n", "S", "Key", nullptr},
        {"line without =", "[S]\nKey\n", "S", "Key", nullptr},
    };
    TempDir folder;
    const std::string path = folder.file("case.ini");
    for (const Case& c : cases) {
        writeText(path, c.content);
        const IniFile ini(path);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected ? c.expected : "default") << c.what;
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != nullptr) << c.what;
    }
}

TEST(IniFile, WritesKeepEveryOtherLineAndTheLineEnds)
{
    TempDir folder;
    const std::string path = folder.file("ValueOverrides.ini");
    writeText(path, "; overrides for one scanner\r\n"
                    "[EDMFnCoeffs]\r\n"
                    "UseOverrides = 0\r\n"
                    "; keep this\r\n"
                    "Order=1\r\n"
                    "\r\n"
                    "[VerticalAngle]\r\n"
                    "VertAngDeltaDeg=0,15");
    {
        IniFile ini(path);
        EXPECT_TRUE(ini.SectionExists("verticalangle"));
        EXPECT_FALSE(ini.SectionExists("Missing"));
        EXPECT_TRUE(ini.WriteString("edmfncoeffs", "USEOVERRIDES", "1"));
        EXPECT_TRUE(ini.WriteString("EDMFnCoeffs", "A", "5.000000e-01"));
        EXPECT_TRUE(ini.WriteString("Extra", "Note", "hello world"));
        EXPECT_EQ(ini.ReadString("EDMFnCoeffs", "A", ""), "5.000000e-01");
    }
    EXPECT_EQ(readText(path), "; overrides for one scanner\r\n"
                              "[EDMFnCoeffs]\r\n"
                              "UseOverrides=1\r\n"
                              "; keep this\r\n"
                              "Order=1\r\n"
                              "A=5.000000e-01\r\n"
                              "\r\n"
                              "[VerticalAngle]\r\n"
                              "VertAngDeltaDeg=0,15\r\n"
                              "\r\n"
                              "[Extra]\r\n"
                              "Note=hello world\r\n");
    const IniFile reread(path);
    EXPECT_EQ(reread.ReadString("EDMFNCOEFFS", "useoverrides", ""), "1");
    EXPECT_EQ(reread.ReadString("VerticalAngle", "VertAngDeltaDeg", ""), "0,15");
}

// Line ends as they came: a CR that does not end its line, a lone LF among CR LF, a last line
// without one. Only the line written changes; the rest reads back the same.
TEST(IniFile, SavesGiveBackEveryUnchangedLineByteForByte)
{
    struct Case {
        const char* what;
        const char* content;
        const char* section;
        const char* key;
        const char* value; // nullptr: the key is deleted
        const char* expected;
    };
    const Case cases[] = {
        {"CR inside an LF file", "[A]\nX=1\r\nY=2\n", "A", "Y", "3", "[A]\nX=1\r\nY=3\n"},
        {"section line with a CR", "[A]\n[B\r\nK=1\n", "Z", "K", "2", "[A]\n[B\r\nK=1\n\n[Z]\nK=2\n"},
        {"two CRs before the LF", "[A]\r\nX=1\r\r\nY=2\r\n", "A", "Y", "3", "[A]\r\nX=1\r\r\nY=3\r\n"},
        {"lone LF in a CR LF file", "[A]\r\nX=1\nY=2\r\n", "A", "Y", "3", "[A]\r\nX=1\nY=3\r\n"},
        {"replaced line keeps its CR LF", "[A]\nX=1\r\n", "A", "X", "2", "[A]\nX=2\r\n"},
        {"last line without LF replaced", "[A]\nX=1", "A", "X", "2", "[A]\nX=2"},
        {"last line without LF, CR kept", "[A]\r\nX=1\r", "B", "K", "v", "[A]\r\nX=1\r\n\r\n[B]\r\nK=v\r\n"},
        {"key added after a last line without LF", "[A]\nX=1", "A", "Y", "2", "[A]\nX=1\nY=2\n"},
        {"last line without LF deleted", "[A]\nX=1\nY=2", "A", "Y", nullptr, "[A]\nX=1\n"},
    };
    TempDir folder;
    const std::string path = folder.file("case.ini");
    for (const Case& c : cases) {
        writeText(path, c.content);
        const std::string before = IniFile(path).ReadString("A", "X", "none");
        IniFile ini(path);
        EXPECT_TRUE(c.value ? ini.WriteString(c.section, c.key, c.value) : ini.DeleteKey(c.section, c.key)) << c.what;
        EXPECT_EQ(readText(path), c.expected) << c.what;
        const IniFile reread(path);
        EXPECT_EQ(reread.ReadString(c.section, c.key, "deleted"), c.value ? c.value : "deleted") << c.what;
        if (std::string(c.key) != "X") {
            EXPECT_EQ(reread.ReadString("A", "X", "none"), before) << c.what;
        }
    }
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedByAWrite)
{
    TempDir folder;
    const std::string path = folder.file("new.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "K", "fallback"), "fallback");
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_TRUE(ini.DeleteKey("S", "K")) << "already gone";
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing to delete writes nothing";
    EXPECT_TRUE(ini.WriteString("S", "K", "v"));
    EXPECT_EQ(readText(path), "[S]\nK=v\n");
    EXPECT_EQ(entriesIn(folder.path()), 1) << "no temporary file is left behind";
}

TEST(IniFile, DeleteKeyRemovesEveryCopyOnlyInItsSection)
{
    TempDir folder;
    const std::string path = folder.file("d.ini");
    writeText(path, "[S]\nK=1\n;c\nk=2\nOther=3\n[T]\nK=4\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.DeleteKey("s", "K"));
    EXPECT_FALSE(ini.ValueExists("S", "K"));
    EXPECT_EQ(readText(path), "[S]\n;c\nOther=3\n[T]\nK=4\n");
}

TEST(IniFile, TextThatCannotBeOneEntryIsRefused)
{
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"empty key", "S", "  ", "v"},       {"= in key", "S", "a=b", "v"},
        {"newline in value", "S", "K", "a\nb"}, {"CR in key", "S", "K\r", "v"},
        {"] in section", "S]", "K", "v"},    {"comment key", "S", ";K", "v"},
    };
    TempDir folder;
    const std::string path = folder.file("r.ini");
    writeText(path, "[S]\nK=old\n");
    IniFile ini(path);
    for (const Case& c : cases)
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(readText(path), "[S]\nK=old\n");
}

TEST(IniFile, UnreadableExistingFileIsNeverOverwritten)
{
    TempDir folder;
    const std::string path = folder.file("folder.ini");
    std::filesystem::create_directory(path);
    IniFile ini(path);
    EXPECT_FALSE(ini.WriteString("S", "K", "v"));
    EXPECT_FALSE(ini.DeleteKey("S", "K"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

} // namespace
