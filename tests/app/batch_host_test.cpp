// Batch mode's host: never asks, one line per failure, progress only where it was asked for.
#include "app/driver/batch_host.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Flushes and rewinds the temporary file, so everything the host wrote is read back from the start
// as one string.
std::string captured(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

// A panel with the panel and its bar both shown, at the given label and position.
ProgressPanel shown(const char* label, int position)
{
    ProgressPanel panel;
    panel.visible = true;
    panel.barVisible = true;
    panel.label = label;
    panel.position = position;
    return panel;
}

TEST(BatchHost, NeverAsksAndCountsFailures)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // With false as the second argument, the progress shown below writes nothing; only the failure
    // lines reach the file.
    BatchHost host(out, false);
    EXPECT_EQ(host.QueryOverwrite("/out/a.q4s"), 6);
    host.ShowProgress(shown("a.q4r", 40));
    // Each failure is one line of the form "QrlManager: ", the item, ": ", the reason.
    host.ItemFailed("survey.q4a: a.q4r", "cannot create /out/a.q4s");
    host.ItemFailed("b.cal", "cannot be opened");
    EXPECT_EQ(host.failureCount(), 2);
    EXPECT_EQ(captured(out),
              "QrlManager: survey.q4a: a.q4r: cannot create /out/a.q4s\nQrlManager: b.cal: cannot be opened\n");
    std::fclose(out);
}

TEST(BatchHost, TerminalProgressRewritesOneLineAndEndsItBeforeMessages)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // With true, progress goes out as one line that is redrawn: "\r\033[K" returns to the start of
    // the line and clears it, and then come the label and the position padded to three places and
    // followed by "%".
    BatchHost host(out, true);
    host.ShowProgress(shown("", 0));  // a loop opening the panel
    host.ShowProgress(shown("a.q4r", 0));
    host.ShowProgress(shown("a.q4r", 0));  // unchanged: not written again
    host.ShowProgress(shown("a.q4r", 55));
    // The open progress line is ended with a newline before the failure line, so the message
    // starts on a line of its own.
    host.ItemFailed("a.q4r", "failed");
    ProgressPanel hidden;
    host.ShowProgress(shown("b.q4i", 10));
    // Hiding the panel ends the progress line with a newline.
    host.ShowProgress(hidden);
    EXPECT_EQ(captured(out), "\r\033[Ka.q4r   0%\r\033[Ka.q4r  55%\nQrlManager: a.q4r: failed\n"
                             "\r\033[Kb.q4i  10%\n");
    std::fclose(out);
}

} // namespace
