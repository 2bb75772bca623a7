// Everything the conversion driver needs from a person or a display, behind one interface: the
// window answers with dialogs and widgets, batch mode without asking anything.
#pragma once

#include "app/driver/list_model.h"

#include <cstdint>
#include <string>

// What the progress panel shows; handed over whole whenever any part of it changes.
struct ProgressPanel {
    bool visible = false;
    bool barVisible = false;
    int position = 0;  // 0 to 100
    std::string label;
    std::string stopButtonText = "Cancel";
};

// A failure's numbers besides its text: the result code the conversion answered and the system's
// error number, each 0 when there was none; write when an output could not be created or written.
struct FailureCodes {
    bool write = false;
    int64_t result = 0;
    int systemError = 0;
};

class ConverterHost {
public:
    virtual ~ConverterHost() = default;

    // The folder chosen, starting at initialFolder; empty when the person cancels.
    virtual std::string ChooseFolder(const std::string& initialFolder) = 0;
    // Asked before an existing output is replaced: 2 cancel, 6 yes, 7 no, 13 no to all, 14 yes to all.
    virtual int QueryOverwrite(const std::string& path) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowProgress(const ProgressPanel& panel) = 0;
    // Lets the display repaint and the stop button be pressed while a conversion runs.
    virtual void ProcessPendingEvents() = 0;
    // Polled after pending events have run; a display with a stop button of its own says so here.
    virtual bool StopRequested() { return false; }
    // A conversion selected another item of the main list; the window redraws what it shows.
    virtual void MainListChanged(const MainListView&) {}
    // An item that could not be converted: which one and what failed.
    virtual void ItemFailed(const std::string& item, const std::string& what) = 0;
    // The same with its numbers, for a host that reports them apart from the text.
    virtual void ItemFailedWithCodes(const std::string& item, const std::string& what, const FailureCodes&)
    {
        ItemFailed(item, what);
    }
    // An output of the run is complete under its final name; pointCloud when it holds points.
    virtual void OutputWritten(const std::string& /*path*/, bool /*pointCloud*/) {}
    // An existing output was kept, as the overwrite question or its "to all" answer decided.
    virtual void OutputKept(const std::string&) {}
};
