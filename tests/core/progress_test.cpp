// The progress object: clamping, start counting, abort rules, bounded texts and forwarding.
#include "core/qls_progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Progress, PercentIsClampedToMinusOneOrZeroToHundred)
{
    struct Case {
        int given;
        int stored;
    };
    const Case cases[] = {{150, 100}, {100, 100}, {42, 42}, {0, 0}, {-1, -1}, {-5, -1}};
    QLSProgress progress;
    for (const Case& c : cases) {
        progress.Progress(c.given);
        EXPECT_EQ(progress.Progress(), c.stored) << "given " << c.given;
    }
}

TEST(Progress, FreshObjectIsZeroed)
{
    QLSProgress progress;
    char buffer[8] = "junk";
    EXPECT_EQ(progress.Started(), 0);
    EXPECT_EQ(progress.Progress(), 0);
    EXPECT_EQ(progress.ErrorStatus(), 0);
    EXPECT_FALSE(progress.Interruptible());
    EXPECT_FALSE(progress.Interrupted());
    EXPECT_FALSE(progress.IsWorking());
    EXPECT_EQ(progress.GetTitle(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(progress.Delegate(), nullptr);
}

TEST(Progress, StartCountDrivesIsWorkingAndNeverGoesNegative)
{
    QLSProgress progress;
    EXPECT_EQ(progress.Start(), 1);
    EXPECT_EQ(progress.Start(), 2);
    EXPECT_EQ(progress.Stop(), 1);
    EXPECT_TRUE(progress.IsWorking());
    EXPECT_EQ(progress.Stop(), 0);
    EXPECT_FALSE(progress.IsWorking());
    EXPECT_EQ(progress.Stop(), 0);
}

TEST(Progress, AbortNeedsInterruptibleThenStarted)
{
    QLSProgress progress;
    EXPECT_EQ(progress.Abort(), -1);
    progress.Interruptible(true);
    EXPECT_EQ(progress.Abort(), -2);
    EXPECT_FALSE(progress.Interrupted());
    progress.Start();
    EXPECT_EQ(progress.Abort(), 0);
    EXPECT_TRUE(progress.Interrupted());
    progress.Stop();
    EXPECT_TRUE(progress.Interrupted()) << "the interrupted flag stays set";
}

TEST(Progress, TextsAreBoundedToTheirFields)
{
    QLSProgress progress;
    const std::string forty(40, 't');
    EXPECT_EQ(progress.SetTitle(forty.c_str()), 31);
    char big[300];
    EXPECT_EQ(progress.GetTitle(big, sizeof big), 31);
    EXPECT_EQ(std::string(big), forty.substr(0, 31));

    const std::string long_text(300, 'd');
    EXPECT_EQ(progress.SetDescription(long_text.c_str()), 255);
    char small[5];
    EXPECT_EQ(progress.GetDescription(small, sizeof small), 255) << "the field's length, not the copy's";
    EXPECT_STREQ(small, "dddd");
}

TEST(Progress, BadTextArgumentsAreRefused)
{
    QLSProgress progress;
    progress.SetTitle("kept");
    char buffer[8];
    EXPECT_EQ(progress.SetTitle(nullptr), -1);
    EXPECT_EQ(progress.SetDescription(nullptr), -1);
    EXPECT_EQ(progress.GetTitle(nullptr, 8), -1);
    EXPECT_EQ(progress.GetTitle(buffer, 0), -1);
    EXPECT_EQ(progress.GetDescription(buffer, -3), -1);
    EXPECT_EQ(progress.GetTitle(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "kept");
}

TEST(Progress, UnstartedDelegateLeavesStateLocal)
{
    QLSProgress delegate;
    QLSProgress progress;
    progress.Delegate(&delegate);
    EXPECT_EQ(progress.Delegate(), &delegate);
    EXPECT_EQ(progress.Start(), 1);
    EXPECT_EQ(progress.Started(), 0) << "with a delegate set, Started asks the delegate";
    EXPECT_TRUE(progress.IsWorking());
    progress.Progress(30);
    EXPECT_EQ(progress.Progress(), 30);
    EXPECT_EQ(delegate.Progress(), 0);
}

TEST(Progress, StartedDelegateReceivesEveryCall)
{
    QLSProgress delegate;
    delegate.Start();
    delegate.SetTitle("from delegate");
    QLSProgress progress;
    progress.Delegate(&delegate);

    EXPECT_EQ(progress.Start(), -1);
    EXPECT_EQ(progress.Stop(), -1);
    EXPECT_TRUE(progress.IsWorking());
    progress.Progress(250);
    EXPECT_EQ(delegate.Progress(), 100);
    progress.ErrorStatus(7);
    EXPECT_EQ(delegate.ErrorStatus(), 7);
    progress.Interruptible(true);
    EXPECT_EQ(progress.Abort(), 0);
    EXPECT_TRUE(delegate.Interrupted());
    EXPECT_TRUE(progress.Interrupted());

    char buffer[32];
    EXPECT_EQ(progress.GetTitle(buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "from delegate");
    EXPECT_EQ(progress.SetDescription("mine"), 4);
    char description[16];
    delegate.GetDescription(description, sizeof description);
    EXPECT_STREQ(description, "mine");
}

TEST(Progress, GlobalInstanceStoresPercent)
{
    theProgress.Progress(150);
    EXPECT_EQ(theProgress.Progress(), 100);
    theProgress.Progress(0);
    EXPECT_STREQ(theProgress._classname(), "QLSProgress");
}

} // namespace
