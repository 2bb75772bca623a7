// The layer check on small trees: what it lets through, what it reports, and malformed lists.
#include "layer_rules.h"

#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <filesystem>

using layers::findCrossings;
using layers::parseLayerTable;
using testing_support::TempDir;
using testing_support::writeText;

namespace {

constexpr const char* kTable = R"(
# lowest first
base:
lib:        base        # a comment after the entries
lib/api:
parts:      lib/api base/one.h
tests:      *
)";

layers::LayerTable table()
{
    std::string error;
    auto parsed = parseLayerTable(kTable, error);
    EXPECT_TRUE(parsed) << error;
    return parsed.value_or(layers::LayerTable{});
}

// A tree of one file per case; an empty expectation means the file passes.
struct Case {
    const char* file;
    const char* text;
    const char* expected;
};

TEST(LayerCheck, ReportsEachCrossingAndNothingElse)
{
    const Case cases[] = {
        {"base/one.h", "#include <vector>\n#include \"base/two.h\"\n", ""},
        {"base/two.h", "#pragma once\n", ""},
        {"lib/a.cpp", "#include \"lib/a.h\"\n#include \"base/one.h\"\n", ""},
        {"lib/up.cpp", "#include \"parts/p.h\"\n", "lib/up.cpp:1: lib/ may not include parts/p.h"},
        // A folder with its own line is a layer of its own, not part of the one above it.
        {"lib/api/api.h", "#include \"lib/a.h\"\n", "lib/api/api.h:1: lib/api/ may not include lib/a.h"},
        {"parts/p.h", "#include \"lib/api/api.h\"\n  #  include \"base/one.h\"\n", ""},
        {"parts/q.cpp", "\n#include \"base/two.h\"\n", "parts/q.cpp:2: parts/ may not include base/two.h"},
        {"parts/r.cpp", "#include \"lib/a.h\"\n", "parts/r.cpp:1: parts/ may not include lib/a.h"},
        // Our headers in angle brackets count too; dots in the path do not hide the folder.
        {"parts/s.cpp", "#include <lib/a.h>\n", "parts/s.cpp:1: parts/ may not include lib/a.h"},
        {"parts/t.cpp", "#include \"base/../lib/a.h\"\n", "parts/t.cpp:1: parts/ may not include lib/a.h"},
        {"parts/u.cpp", "#include \"nowhere/x.h\"\n", "parts/u.cpp:1: nowhere/x.h is in no folder of the layer list"},
        {"parts/v.cpp", "#include \"beside.h\"\n#include \"v.moc\"\n", ""},
        {"tests/any.cpp", "#include \"parts/p.h\"\n#include \"support/s.h\"\n", ""},
        {"stray/x.cpp", "", "stray/x.cpp: its folder has no line in the layer list"},
        {"lib/notes.txt", "#include \"parts/p.h\"\n", ""},
    };
    TempDir root;
    for (const Case& c : cases) {
        const std::filesystem::path path = std::filesystem::path(root.path()) / c.file;
        std::filesystem::create_directories(path.parent_path());
        writeText(path.string(), c.text);
    }
    writeText(root.file("lib/a.h"), "#pragma once\n");
    // Build trees and hidden folders are not ours to check.
    std::filesystem::create_directories(root.file("build/lib"));
    writeText(root.file("build/CMakeCache.txt"), "");
    writeText(root.file("build/lib/gen.cpp"), "#include \"parts/p.h\"\n");
    std::filesystem::create_directories(root.file(".cache"));
    writeText(root.file(".cache/x.cpp"), "#include \"parts/p.h\"\n");

    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (*c.expected)
            expected.push_back(c.expected);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(findCrossings(root.path(), table()), expected);
}

TEST(LayerCheck, FileBelongsToTheLongestNamedFolder)
{
    const layers::LayerTable t = table();
    EXPECT_EQ(t.layerOf("lib/api/api.h"), "lib/api");
    EXPECT_EQ(t.layerOf("lib/deeper/x.h"), "lib");
    EXPECT_EQ(t.layerOf("library/x.h"), std::nullopt);
    EXPECT_EQ(t.layerOf("lib"), std::nullopt);
}

TEST(LayerCheck, RefusesMalformedLists)
{
    const char* const malformed[] = {
        "base\n",                // no colon
        ": base\n",              // no folder
        "lib/: base\n",          // folder written with its slash
        "base:\nbase: lib\n",    // named twice
        "lib: base\nbase:\n",    // names a later line
        "base:\nlib: lib/api/x.h\nlib/api:\n",  // a later line through one of its headers
        "base:\nlib: lib\n",     // names its own line
        "base:\nlib: base other\n",  // names a folder with no line
    };
    for (const char* text : malformed) {
        std::string error;
        EXPECT_FALSE(parseLayerTable(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
