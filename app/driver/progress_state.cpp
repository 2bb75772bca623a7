// Nesting of the progress panel, the stop request and the overwrite decision.
#include "app/driver/progress_state.h"

ProgressState::ProgressState(ConverterState& state, ConverterHost& host) : state_(state), host_(host) {}

void ProgressState::progressStart(bool showBar, const std::string& text)
{
    if (panel_.visible) {
        ++state_.progressDepth;
    } else {
        state_.progressDepth = 0;
        state_.stopRequested = false;
        panel_.stopButtonText = kStopText;
    }
    panel_.position = 0;
    panel_.barVisible = showBar;
    panel_.label = text;
    panel_.visible = true;
    show();
}

void ProgressState::progressStop()
{
    if (state_.progressDepth > 0) {
        --state_.progressDepth;
        return;
    }
    panel_.visible = false;
    panel_.label.clear();
    panel_.position = 0;
    panel_.barVisible = false;
    show();
}

bool ProgressState::progressStep(int value)
{
    panel_.position = value;
    show();
    return !state_.stopRequested;
}

bool ProgressState::progressStep(int value, const std::string& text)
{
    panel_.label = text;
    return progressStep(value);
}

void ProgressState::setLabel(const std::string& text)
{
    panel_.label = text;
    show();
}

void ProgressState::processPendingEvents()
{
    host_.ProcessPendingEvents();
    if (host_.StopRequested())
        requestStop();
}

void ProgressState::requestStop()
{
    if (state_.stopRequested)
        return;
    state_.stopRequested = true;
    panel_.stopButtonText += kAbortingSuffix;
    show();
}

int overwriteDialogResult(OverwriteButton button, bool applyToAll)
{
    switch (button) {
    case OverwriteButton::Yes:
        return applyToAll ? owYesToAll : owYes;
    case OverwriteButton::No:
        return applyToAll ? owNoToAll : owNo;
    case OverwriteButton::Cancel:
        break;
    }
    return owCancel;
}

std::string overwriteQuestionText(const std::string& path) { return "\"" + path + "\" already exists.\nOverwrite?"; }

int decideOverwrite(OverwriteForRun& decision, bool batchMode, bool fileExists, const std::function<int()>& ask)
{
    if (batchMode || !fileExists || decision == OverwriteForRun::ReplaceAll)
        return owYes;
    if (decision == OverwriteForRun::KeepAll)
        return owNo;
    const int answer = ask();
    switch (answer) {
    case owYesToAll:
        decision = OverwriteForRun::ReplaceAll;
        return owYes;
    case owNoToAll:
        decision = OverwriteForRun::KeepAll;
        return owNo;
    case owYes:
    case owNo:
    case owCancel:
        return answer;
    default:
        return owNo;  // a dialog closed any other way skips the file
    }
}
