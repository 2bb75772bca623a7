// The progress panel's logic: nested opens, the stop request, and the overwrite decision that
// "apply to all" keeps for the rest of a run.
#pragma once

#include "app/driver/converter_host.h"
#include "app/driver/converter_state.h"

#include <functional>
#include <string>

class ProgressState {
public:
    static constexpr const char* kStopText = "Cancel";
    static constexpr const char* kAbortingSuffix = " (aborting...)";

    ProgressState(ConverterState& state, ConverterHost& host);

    // Opening while already open only counts one level deeper; the stop request survives that.
    void progressStart(bool showBar, const std::string& text);
    // The panel closes with the outermost stop.
    void progressStop();
    // Both false once a stop was requested.
    bool progressStep(int value);
    bool progressStep(int value, const std::string& text);
    void setLabel(const std::string& text);
    // Lets the host's events run and takes over a stop its display asked for.
    void processPendingEvents();
    // The stop button; a second press changes nothing.
    void requestStop();

    bool stopRequested() const { return state_.stopRequested; }
    int depth() const { return state_.progressDepth; }
    const ProgressPanel& panel() const { return panel_; }
    ConverterHost& host() { return host_; }

private:
    void show() { host_.ShowProgress(panel_); }

    ConverterState& state_;
    ConverterHost& host_;
    ProgressPanel panel_;
};

// The answer the overwrite dialog closes with: yes or no, "to all" when the box is checked;
// cancel whatever the box says.
enum class OverwriteButton { Yes, No, Cancel };
int overwriteDialogResult(OverwriteButton button, bool applyToAll);
// The dialog's question: the path in double quotes, "already exists.", then "Overwrite?".
std::string overwriteQuestionText(const std::string& path);

// Whether an output may be written: owYes write, owNo skip, owCancel cancel the run. Batch mode
// and missing files never ask; "to all" answers are kept in decision for the rest of the run.
int decideOverwrite(OverwriteForRun& decision, bool batchMode, bool fileExists, const std::function<int()>& ask);
