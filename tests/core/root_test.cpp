// Root object counting and the bounded C-string helpers.
#include "core/debug.h"
#include "core/root.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Tracked : QLSRootClass {
    explicit Tracked(int* destroyed) : destroyed_(destroyed) {}
    ~Tracked() override { ++*destroyed_; }
    int* destroyed_;
};

TEST(RootClass, ReleaseOfLastReferenceDestroysObject)
{
    int destroyed = 0;
    auto* object = new Tracked(&destroyed);
    EXPECT_EQ(object->_addRef(), 1);
    EXPECT_EQ(object->_addRef(), 2);
    EXPECT_EQ(object->_release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->_release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(RootClass, DeleteOfNullDoesNothingAndDeletesObject)
{
    _delete(nullptr);
    int destroyed = 0;
    _delete(new Tracked(&destroyed));
    EXPECT_EQ(destroyed, 1);
    EXPECT_STREQ(QLSRootClass()._classname(), "Available only with DEBUG_LEVEL > 0!");
}

TEST(BoundedStrings, CopyKeepsSizeMinusOneCharacters)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    _strCopyLimited(buffer, "abcdefghij", 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x') << "nothing past size is touched";
}

TEST(BoundedStrings, ConcatNeverWritesPastSize)
{
    char buffer[10] = "abc";
    buffer[6] = 'x';
    _strConcatLimited(buffer, "defghijkl", 6);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], 'x');

    char full[6] = "abcde";
    _strConcatLimited(full, "zz", 6);
    EXPECT_STREQ(full, "abcde");
}

TEST(DebugLog, DeliveredBuildAnswersFixedResults)
{
    EXPECT_FALSE((dbg::assert)(false, "never printed %d", 1));
    EXPECT_TRUE((dbg::assert)(true, "never printed"));
    EXPECT_EQ(dbg::getDebugLevel(), -1);
    EXPECT_EQ(dbg::balanceAdd(1111, "QLSFileStream"), 0);
    EXPECT_FALSE(dbg::isContextEnabled(100));
}

} // namespace
