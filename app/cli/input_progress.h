// One figure per input that only goes forward. The driver shows each stage of a conversion on a
// bar of its own (the scan read, the library's steps, each output written, each picture); the
// input's figure lays those stages end to end, each by its share of the input's time.
#pragma once

#include "app/driver/output_formats.h"

#include <string>
#include <vector>

enum class ConversionStage { ScanRead, LibraryLoad, LibraryPictures, LibraryColour, LibraryWrite, Picture, SideFile };

struct PlannedStage {
    ConversionStage stage;
    double weight; // share of the input's time, in the units of stageWeight
};

// What the stages of a conversion weigh against each other.
double stageWeight(ConversionStage stage, CloudFormat format);

// The stages the driver goes through converting an archive whose entries are named entryNames
// (in archive order; a loose file is its one name) into these formats, in their order.
std::vector<PlannedStage> planStages(const std::vector<std::string>& entryNames, const std::vector<CloudFormat>& formats,
                                     bool writePictures);

class InputProgress {
public:
    explicit InputProgress(std::vector<PlannedStage> plan);

    // The driver's bar (0 to 100) and label; answers the input's figure from 0 to 100, never
    // less than it answered before. A stage the plan does not hold leaves the figure where it is.
    int update(int position, const std::string& label);

private:
    void enter(ConversionStage stage);
    double stageFraction(int position) const;

    std::vector<PlannedStage> plan_;
    std::vector<double> weightBefore_; // of every stage ahead of each
    double total_ = 0;
    size_t current_;
    bool started_ = false;
    bool inPlan_ = false; // the stage shown is the plan's current one
    std::string label_;
    int position_ = 0;
    int figure_ = 0;
};
