// Batch mode's answers: no questions, failures one line each, progress only on a terminal.
#include "app/driver/batch_host.h"

#include "app/driver/converter_state.h"
#include "app/driver/interruption.h"

BatchHost::BatchHost(std::FILE* out, bool showProgress) : out_(out), showProgress_(showProgress) {}

std::string BatchHost::ChooseFolder(const std::string& initialFolder) { return initialFolder; }

bool BatchHost::StopRequested() { return interruptionSignal() != 0; }

int BatchHost::QueryOverwrite(const std::string&) { return owYes; }

void BatchHost::ShowMessage(const std::string& text)
{
    endProgressLine();
    std::fprintf(out_, "QrlManager: %s\n", text.c_str());
}

void BatchHost::ItemFailed(const std::string& item, const std::string& what)
{
    ++failures_;
    endProgressLine();
    std::fprintf(out_, "QrlManager: %s: %s\n", item.c_str(), what.c_str());
}

void BatchHost::ShowProgress(const ProgressPanel& panel)
{
    if (!showProgress_)
        return;
    if (!panel.visible) {
        endProgressLine();
        return;
    }
    // Loops open the panel without a label; the item they start on names itself.
    if (panel.label.empty())
        return;
    // A terminal line is rewritten only when what it says changes.
    if (panel.label == shownLabel_ && panel.position == shownPosition_)
        return;
    shownLabel_ = panel.label;
    shownPosition_ = panel.position;
    std::fprintf(out_, "\r\033[K%s %3d%%", panel.label.c_str(), panel.position);
    std::fflush(out_);
    progressLineOpen_ = true;
}

void BatchHost::endProgressLine()
{
    if (!progressLineOpen_)
        return;
    std::fputc('\n', out_);
    progressLineOpen_ = false;
    shownLabel_.clear();
    shownPosition_ = -1;
}
