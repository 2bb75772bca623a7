// Each program's --help and its manual page name the same options.
#include "app/driver/output_formats.h"
#include "batch/manager_run.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace {

// Option names in text: a dash or slash switch standing at the start or after a blank or quote.
std::set<std::string> optionNames(const std::string& text)
{
    // Group 1 is the name. Requiring the start, a blank or a quote before the dash keeps
    // hyphenated words such as per-station from giving -station. The slash form also takes /? and
    // /support.
    static const std::regex name(R"((?:^|[\s"])(--?[a-z][a-z0-9-]*|/[a-z?]+))");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The option column of the help's option lines: up to the first gap of two blanks.
std::set<std::string> helpOptions(const std::string& help)
{
    std::set<std::string> names;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        // Two kinds of line are skipped: unindented ones, such as a usage line, and indented ones
        // that do not start with a dash or slash, such as a wrapped description.
        if (start == 0 || start == std::string::npos || (line[start] != '-' && line[start] != '/'))
            continue;
        // When no double blank follows, find gives npos and the column runs to the end of the
        // line.
        const std::string column = line.substr(start, line.find("  ", start) - start);
        names.merge(optionNames(column));
    }
    return names;
}

// The tags of the page's option paragraphs: the .B or .BR line after each .TP.
std::set<std::string> manualOptions(const std::string& page)
{
    std::set<std::string> names;
    std::istringstream lines(page);
    bool tag = false;
    for (std::string line; std::getline(lines, line);) {
        if (tag && (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0))
            names.merge(optionNames(std::regex_replace(line.substr(line.find(' ')), std::regex(R"(\\-)"), "-")));
        // Only the line right after .TP is a tag, so a later .B line in the paragraph is ignored.
        tag = line == ".TP";
    }
    return names;
}

TEST(HelpAndManual, EveryProgramsHelpNamesTheOptionsOfItsManualPage)
{
    struct Program {
        const char* path;
        const char* page;
    } programs[] = {{QRL_CONVERT_PATH, "docs/qrlconvert.1"}, {QRL_MANAGER_PATH, "docs/QrlManager.1"}};
    testing_support::TempDir work;
    for (const Program& program : programs) {
        const std::string helpFile = work.file("help.txt");
        const batch_test::RunResult run =
            batch_test::runManager({"-c", std::string(program.path) + " --help > " + helpFile}, "/bin/sh");
        ASSERT_EQ(run.exitStatus, 0) << program.path << run.errors;
        const std::set<std::string> help = helpOptions(testing_support::readText(helpFile));
        const std::set<std::string> manual =
            manualOptions(testing_support::readText(std::string(QRL_SOURCE_DIR) + "/" + program.page));
        // Requiring at least four names guards against both parsers finding nothing and still
        // comparing equal.
        EXPECT_GE(help.size(), 4u) << program.path;
        EXPECT_EQ(help, manual) << program.page;
    }
}

TEST(HelpAndManual, BothProgramsAndPagesNameEveryFormat)
{
    testing_support::TempDir work;
    for (const char* program : {QRL_CONVERT_PATH, QRL_MANAGER_PATH}) {
        const std::string helpFile = work.file("help.txt");
        ASSERT_EQ(batch_test::runManager({"-c", std::string(program) + " --help > " + helpFile}, "/bin/sh").exitStatus, 0);
        const std::string help = testing_support::readText(helpFile);
        for (const CloudFormatInfo& format : cloudFormatTable())
            EXPECT_TRUE(std::regex_search(help, std::regex(std::string("\\b") + format.keyword + "\\b")))
                << program << " " << format.keyword;
    }
    for (const char* page : {"docs/qrlconvert.1", "docs/QrlManager.1"}) {
        const std::string text = testing_support::readText(std::string(QRL_SOURCE_DIR) + "/" + page);
        for (const CloudFormatInfo& format : cloudFormatTable())
            EXPECT_NE(text.find(std::string("\\fB") + format.keyword + "\\fR"), std::string::npos)
                << page << " " << format.keyword;
    }
}

TEST(HelpAndManual, OptionNamesAreTakenFromTheirColumnsOnly)
{
    // The usage line is unindented and the wrapped line starts with a letter, so neither counts.
    // The parenthesised dash after the column gap is not taken either.
    EXPECT_EQ(helpOptions("Usage: x [-a]\n  -o, --output DIR   where (- for standard output)\n"
                          "                     per-station or flat\n  /support, -support  pulse-width editor\n"),
              (std::set<std::string>{"-o", "--output", "/support", "-support"}));
    // Only lines right after .TP count: the .I line gives nothing, and the .B after the last tag
    // line is not a tag. per\-station yields no name because its dash follows a letter.
    EXPECT_EQ(manualOptions(".TP\n.BR \\-\\-layout \" \" \\fBper\\-station\\fR|\\fBflat\\fR\n.TP\n.I FORMAT\n"
                            ".TP\n.BR \\-h \", \" \\-\\-help \", \" /?\n.B \\-\\-not\\-a\\-tag\n"),
              (std::set<std::string>{"--layout", "-h", "--help", "/?"}));
}

} // namespace
