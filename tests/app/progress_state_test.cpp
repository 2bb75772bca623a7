// The progress panel's nesting and stop request, and the overwrite decision with its "to all"
// answers.
#include "app/driver/progress_state.h"
#include "recording_host.h"

#include <gtest/gtest.h>

namespace {

struct ProgressFixture : ::testing::Test {
    ConverterState state;
    RecordingHost host;
    ProgressState progress{state, host};
};

TEST_F(ProgressFixture, NestedStartsCloseWithTheOutermostStop)
{
    progress.progressStart(false, "outer");
    EXPECT_FALSE(host.lastPanel.barVisible);
    progress.progressStart(true, "inner");
    EXPECT_EQ(progress.depth(), 1);
    EXPECT_TRUE(host.lastPanel.barVisible);  // a nested start with a bar shows it

    progress.progressStop();
    EXPECT_TRUE(host.lastPanel.visible);
    EXPECT_EQ(progress.depth(), 0);

    progress.progressStop();
    EXPECT_FALSE(host.lastPanel.visible);
    EXPECT_FALSE(host.lastPanel.barVisible);
    EXPECT_EQ(host.lastPanel.label, "");
    EXPECT_EQ(host.lastPanel.position, 0);
}

TEST_F(ProgressFixture, StopRequestIsSetOnceAndClearedByTheNextOpenFromHidden)
{
    progress.progressStart(true, "work");
    EXPECT_TRUE(progress.progressStep(40, "step"));
    EXPECT_EQ(host.lastPanel.position, 40);
    EXPECT_EQ(host.lastPanel.label, "step");

    progress.requestStop();
    progress.requestStop();
    EXPECT_EQ(host.lastPanel.stopButtonText, "Cancel (aborting...)");
    EXPECT_FALSE(progress.progressStep(50));

    // A nested open keeps the request; only an open from hidden clears it.
    progress.progressStart(true, "nested");
    EXPECT_TRUE(progress.stopRequested());
    progress.progressStop();
    progress.progressStop();
    EXPECT_TRUE(progress.stopRequested());

    progress.progressStart(true, "again");
    EXPECT_FALSE(progress.stopRequested());
    EXPECT_EQ(host.lastPanel.stopButtonText, "Cancel");
}

TEST_F(ProgressFixture, StopAskedByTheHostIsTakenOverWhenEventsRun)
{
    progress.progressStart(true, "");
    host.stopAfterEventRounds = 2;
    progress.processPendingEvents();
    EXPECT_FALSE(progress.stopRequested());
    progress.processPendingEvents();
    EXPECT_TRUE(progress.stopRequested());
}

TEST(OverwriteDialog, ButtonsAndApplyToAll)
{
    EXPECT_EQ(overwriteDialogResult(OverwriteButton::Yes, false), 6);
    EXPECT_EQ(overwriteDialogResult(OverwriteButton::Yes, true), 14);
    EXPECT_EQ(overwriteDialogResult(OverwriteButton::No, false), 7);
    EXPECT_EQ(overwriteDialogResult(OverwriteButton::No, true), 13);
    EXPECT_EQ(overwriteDialogResult(OverwriteButton::Cancel, false), 2);
    EXPECT_EQ(overwriteDialogResult(OverwriteButton::Cancel, true), 2);
    EXPECT_EQ(overwriteQuestionText("/out/my scan.q4s"), "\"/out/my scan.q4s\" already exists.\nOverwrite?");
}

TEST(OverwriteDecision, AnswersOverARun)
{
    constexpr OverwriteForRun ask = OverwriteForRun::Ask, all = OverwriteForRun::ReplaceAll,
                              none = OverwriteForRun::KeepAll;
    struct Case {
        const char* name;
        bool batchMode;
        bool exists;
        OverwriteForRun startDecision;
        int answer;
        int expected;
        OverwriteForRun decisionAfter;
        bool asked;
    };
    const Case cases[] = {
        {"batch never asks", true, true, ask, 2, 6, ask, false},
        {"batch never asks, even after no to all", true, true, none, 2, 6, none, false},
        {"a new file is written", false, false, ask, 2, 6, ask, false},
        {"yes", false, true, ask, 6, 6, ask, true},
        {"no", false, true, ask, 7, 7, ask, true},
        {"cancel", false, true, ask, 2, 2, ask, true},
        {"yes to all is kept", false, true, ask, 14, 6, all, true},
        {"no to all is kept", false, true, ask, 13, 7, none, true},
        {"kept yes answers without asking", false, true, all, 2, 6, all, false},
        {"kept no answers without asking", false, true, none, 2, 7, none, false},
        {"a dialog closed otherwise skips", false, true, ask, 0, 7, ask, true},
    };
    for (const Case& c : cases) {
        OverwriteForRun decision = c.startDecision;
        bool asked = false;
        const int result = decideOverwrite(decision, c.batchMode, c.exists, [&] {
            asked = true;
            return c.answer;
        });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(decision, c.decisionAfter) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

} // namespace
