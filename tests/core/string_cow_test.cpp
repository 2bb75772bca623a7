// Copy on write of QLSString (no write shows through a shared block) and the block pool's life.
#include "core/qls_string.h"
#include "core/qls_string_array.h"
#include "core/string_pool.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <vector>

namespace {

using qlsCore::QLSString;

// Packs the trailing arguments into a va_list so the table below can call QLSString::vsprintf,
// which takes a va_list rather than "...". va_end is paired with va_start on the same list before
// the function returns s.
QLSString& vsprintfThrough(QLSString& s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    s.vsprintf(format, args);
    va_end(args);
    return s;
}

// One row of the copy-on-write table: a label printed on failure, the in-place change applied to
// the copy, and the text the copy must read afterwards.
struct InPlaceCase {
    const char* name;
    std::function<void(QLSString&)> change;
    const char* expected;
};

TEST(StringCopyOnWrite, InPlaceChangeNeverShowsThroughSharedBlock)
{
    // Every change starts from the 11-character "hello/world". SetChar(5, '\0') writes a zero over
    // the '/', so the copy reads "hello". SetLength(20) followed by SetChar(11, '#') expects
    // "hello/world#", so the byte after the '#' must read as zero. ExtractNextToken('/') leaves
    // the remainder "world" in the string. SetBuffer("xyz", 2) takes only two bytes.
    const InPlaceCase cases[] = {
        {"SetChar", [](QLSString& s) { s.SetChar(0, 'H'); }, "Hello/world"},
        {"SetChar zero", [](QLSString& s) { s.SetChar(5, '\0'); }, "hello"},
        {"Append string", [](QLSString& s) { s.Append(QLSString("!")); }, "hello/world!"},
        {"Append text", [](QLSString& s) { s.Append("!"); }, "hello/world!"},
        {"Append char", [](QLSString& s) { s.Append('!'); }, "hello/world!"},
        {"Insert string", [](QLSString& s) { s.Insert(QLSString("big "), 0); }, "big hello/world"},
        {"Insert text", [](QLSString& s) { s.Insert("_", 5); }, "hello_/world"},
        {"Delete", [](QLSString& s) { s.Delete(0, 6); }, "world"},
        {"SetLength shorter", [](QLSString& s) { s.SetLength(5); }, "hello"},
        {"SetLength longer", [](QLSString& s) { s.SetLength(20); s.SetChar(11, '#'); }, "hello/world#"},
        {"sprintf", [](QLSString& s) { s.sprintf("%d", 7); }, "7"},
        {"vsprintf", [](QLSString& s) { vsprintfThrough(s, "%s-%d", "v", 2); }, "v-2"},
        {"ExtractNextToken", [](QLSString& s) { s.ExtractNextToken('/'); }, "world"},
        {"ForceTrailingPathDelimiter", [](QLSString& s) { s.ForceTrailingPathDelimiter(); }, "hello/world/"},
        {"ForceTrailingDelimiter", [](QLSString& s) { s.ForceTrailingDelimiter(";", '\0'); }, "hello/world;"},
        {"SetString", [](QLSString& s) { s.SetString("other"); }, "other"},
        {"SetBuffer", [](QLSString& s) { s.SetBuffer("xyz", 2); }, "xy"},
    };
    // The original is built anew in each round so that no earlier change can carry over.
    // originalText records the address of the block that the copy shares.
    for (const auto& c : cases) {
        const QLSString original("hello/world");
        const char* originalText = original.getCString();
        QLSString copy(original);
        // Comparing const char* values compares addresses, not text, so this proves the copy uses
        // the same block. ASSERT stops the round if it does not, because the checks that follow
        // would then prove nothing.
        ASSERT_EQ(copy.getCString(), originalText) << "a copy shares the block";
        c.change(copy);
        EXPECT_STREQ(copy.getCString(), c.expected) << c.name;
        // Both the text and the address of the original are checked: the change must move the copy
        // to a block of its own, and must not rewrite the shared block and hand the original a new
        // one.
        EXPECT_STREQ(original.getCString(), "hello/world") << c.name;
        EXPECT_EQ(original.getCString(), originalText) << c.name << ": the shared block was not moved";
    }
}

TEST(StringCopyOnWrite, UniqueGivesOwnBlockAndNewResultsLeaveSourceAlone)
{
    const QLSString original("Mixed Case  ");
    QLSString copy = original;
    // Unique on a string whose block is shared must give it a block of its own: afterwards the
    // addresses differ while the text is equal.
    copy.Unique();
    EXPECT_NE(copy.getCString(), original.getCString());
    EXPECT_STREQ(copy.getCString(), "Mixed Case  ");

    // UpperCase, Trim and Left are called on a const string and return new strings, so the
    // original checked below keeps its two trailing spaces.
    const QLSString upper = original.UpperCase();
    const QLSString trimmed = original.Trim();
    const QLSString left = original.Left(3);
    EXPECT_STREQ(upper.getCString(), "MIXED CASE  ");
    EXPECT_STREQ(trimmed.getCString(), "Mixed Case");
    EXPECT_STREQ(left.getCString(), "Mix");
    EXPECT_STREQ(original.getCString(), "Mixed Case  ");
    // A length of -1 means "to the end", so Copy(0, -1) covers the whole string and returns the
    // existing block instead of a new one.
    EXPECT_EQ(original.Copy(0, -1).getCString(), original.getCString()) << "a whole copy shares";
}

// Text taken from the string's own block must survive the block being rewritten.
TEST(StringCopyOnWrite, OwnTextAsArgument)
{
    QLSString s("abc");
    // Trace: "abc" + itself = "abcabc"; +4 points at "bc" inside the block, giving "abcabcbc"; +6
    // is "bc" inserted at 0, giving "bcabcabcbc" (10 characters); inserting all 10 at position 2
    // gives 20 characters; +18 is the final "bc".
    s.Append(s);
    EXPECT_STREQ(s.getCString(), "abcabc");
    s.Append(s.getCString() + 4);
    EXPECT_STREQ(s.getCString(), "abcabcbc");
    s.Insert(s.getCString() + 6, 0);
    EXPECT_STREQ(s.getCString(), "bcabcabcbc");
    s.Insert(s, 2);
    EXPECT_STREQ(s.getCString(), "bcbcabcabcbcabcabcbc");
    s.SetString(s.getCString() + 18);
    EXPECT_STREQ(s.getCString(), "bc");
    QLSString delimiters(",");
    // The string is both the text and the delimiter set. The token before the ',' is empty and the
    // remainder after it is empty too.
    delimiters.ExtractNextToken(delimiters);
    EXPECT_TRUE(delimiters.IsEmpty());
}

TEST(StringCopyOnWrite, EmptyOperandsShareOrLeaveBlocksAlone)
{
    const QLSString text("abc");
    QLSString empty;
    // Inserting into an empty string, even at position 5 past its end, makes it share the inserted
    // string's block.
    empty.Insert(text, 5);
    EXPECT_EQ(empty.getCString(), text.getCString()) << "inserting into the empty string shares";
    QLSString appended;
    appended.Append(text);
    EXPECT_EQ(appended.getCString(), text.getCString());
    // AppendNew with an empty QLSString on either side returns the other side's block.
    EXPECT_EQ(text.AppendNew(QLSString()).getCString(), text.getCString());
    EXPECT_EQ(QLSString().AppendNew(text).getCString(), text.getCString());
    EXPECT_NE(text.AppendNew("").getCString(), text.getCString()) << "the text form always copies";

    QLSString same(text);
    // Each call returns the string, which is what allows the chain. Appending "" or '\0',
    // inserting "" and deleting zero characters must all leave the copy on the shared block.
    same.Append("").Append('\0').Insert("", 1).Delete(1, 0);
    EXPECT_EQ(same.getCString(), text.getCString());
}

TEST(StringPool, ChunksGrowOneAtATimeAndPoolEmptiesWithLastBlock)
{
    // The chunk and free counts below are absolute, so they hold only when the pool starts from
    // nothing.
    if (qlsCore::stringPoolChunkCount() != 0)
        GTEST_SKIP() << "strings held outside this test keep the pool from emptying";
    {
        std::vector<QLSString> strings;
        // 129 distinct blocks need two chunks of 128, leaving 2 * 128 - 129 = 127 free.
        for (int i = 0; i < 129; ++i)
            strings.emplace_back(QLSString::Format("s%d", i));
        EXPECT_EQ(qlsCore::stringPoolChunkCount(), 2);
        EXPECT_EQ(qlsCore::stringPoolFreeCount(), 127);
        EXPECT_TRUE(qlsCore::stringPoolHasLock());
        // Copying the vector copies each QLSString, and each copy shares its block.
        const std::vector<QLSString> copies(strings);
        EXPECT_EQ(qlsCore::stringPoolFreeCount(), 127) << "copies cost no block";
        // Clearing the originals drops only one reference per block, so every chunk stays.
        strings.clear();
        EXPECT_EQ(qlsCore::stringPoolChunkCount(), 2) << "the copies still hold every block";
    }
    // Leaving the scope destroys the copies, which are the last references. Both chunks are then
    // released, and the free count drops to zero with them.
    EXPECT_EQ(qlsCore::stringPoolChunkCount(), 0);
    EXPECT_EQ(qlsCore::stringPoolFreeCount(), 0);
    EXPECT_FALSE(qlsCore::stringPoolHasLock());

    // The next string brings the pool and its lock back.
    const QLSString again("again");
    // One block taken from a fresh chunk of 128 leaves 127 free.
    EXPECT_EQ(qlsCore::stringPoolChunkCount(), 1);
    EXPECT_EQ(qlsCore::stringPoolFreeCount(), 127);
    EXPECT_TRUE(qlsCore::stringPoolHasLock());
}

TEST(StringPool, ArraysAndBuildersReturnTheirBlocks)
{
    // Blocks in use are 128 per chunk minus the free ones. The count is measured here rather than
    // assumed to be zero, so strings held elsewhere do not break the check.
    const int usedBefore = 128 * qlsCore::stringPoolChunkCount() - qlsCore::stringPoolFreeCount();
    {
        qlsCore::QLSStringArray array(4);
        // Split appends "a", "b", "" and "c" to the array, which starts with a size argument of 4.
        QLSString("a,b,,c").Split(array, ',');
        array.Delete(1);
        qlsCore::QLSStringArray copy(array);
        // Every block made by splitting, deleting, copying the array and adding must be back in
        // the pool once both arrays are destroyed at the brace below.
        copy.Add("x", "y");
    }
    // Same formula as above; an equal count means no block was kept alive.
    EXPECT_EQ(128 * qlsCore::stringPoolChunkCount() - qlsCore::stringPoolFreeCount(), usedBefore);
}

} // namespace
