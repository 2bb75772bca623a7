// The host of a batch run: never asks, replaces existing outputs, shows progress on a terminal
// only, and reports every item that could not be converted.
#pragma once

#include "app/driver/converter_host.h"

#include <cstdio>
#include <string>
#include <vector>

class BatchHost : public ConverterHost {
public:
    // Messages and failures go to out; progress too when showProgress (out is a terminal).
    BatchHost(std::FILE* out, bool showProgress);

    std::string ChooseFolder(const std::string& initialFolder) override;
    int QueryOverwrite(const std::string& path) override;
    void ShowMessage(const std::string& text) override;
    void ShowProgress(const ProgressPanel& panel) override;
    void ProcessPendingEvents() override {}
    // Ctrl-C or SIGTERM (once watchInterruptions is in force): the run stops as the window's
    // stop button stops it, removing its temporary files and folders.
    bool StopRequested() override;
    void ItemFailed(const std::string& item, const std::string& what) override;
    void OutputWritten(const std::string& path, bool) override { written_.push_back(path); }

    int failureCount() const { return failures_; }
    // The outputs of the run in the order they were finished.
    const std::vector<std::string>& written() const { return written_; }

private:
    // Ends a progress line in place so that the next message starts on a fresh line.
    void endProgressLine();

    std::FILE* out_;
    bool showProgress_;
    int failures_ = 0;
    std::vector<std::string> written_;
    bool progressLineOpen_ = false;
    std::string shownLabel_;
    int shownPosition_ = -1;
};
