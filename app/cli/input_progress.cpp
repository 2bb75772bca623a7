// Placing the driver's stage bars end to end by the stages a conversion plans.
#include "app/cli/input_progress.h"

#include "app/driver/file_types.h"
#include "app/driver/output_names.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// The library's steps announce themselves with these labels, each on its share of the bar.
struct LibraryStep {
    std::string_view labelStart;
    ConversionStage stage;
    int barStart, barEnd;
};
constexpr LibraryStep kLibrarySteps[] = {
    {"Reading cloud data information", ConversionStage::LibraryLoad, 30, 40},
    {"Reading pictures", ConversionStage::LibraryPictures, 40, 60},
    {"Applying color", ConversionStage::LibraryColour, 60, 80},
    {"Saving cloud data", ConversionStage::LibraryWrite, 80, 100},
};

const LibraryStep* libraryStep(ConversionStage stage)
{
    for (const LibraryStep& step : kLibrarySteps)
        if (step.stage == stage)
            return &step;
    return nullptr;
}

// The stage a newly shown label starts; nothing for a label that starts none ("Cloud to LAS...",
// the empty label of a list being opened).
std::optional<ConversionStage> stageOfLabel(const std::string& label)
{
    if (label.empty() || label.rfind("Cloud to ", 0) == 0)
        return std::nullopt;
    for (const LibraryStep& step : kLibrarySteps)
        if (label.rfind(step.labelStart, 0) == 0)
            return step.stage;
    switch (getFileTypeFromName(label)) {
    case ftRawScan:
    case ftGrid:
        return ConversionStage::ScanRead;
    case ftCameraImage:
        return ConversionStage::Picture;
    default:
        return ConversionStage::SideFile;
    }
}

} // namespace

double stageWeight(ConversionStage stage, CloudFormat format)
{
    // Seconds of each stage over those of the scan read that makes the grid, measured on the
    // demo station (720 columns of 400 measures, 4 passes, twelve 640 x 480 pictures).
    switch (stage) {
    case ConversionStage::ScanRead:
        return isTextFormat(format) ? 0.25 : 1.0;
    case ConversionStage::LibraryLoad:
        return 0.2;
    case ConversionStage::LibraryPictures:
        return 0.15;
    case ConversionStage::LibraryColour:
        return 0.1;
    case ConversionStage::LibraryWrite:
        return format == CloudFormat::LAS ? 0.06 : format == CloudFormat::LAZ ? 0.12 : format == CloudFormat::E57 ? 0.55 : format == CloudFormat::PTX ? 0.65 : 0.3;
    case ConversionStage::Picture:
        return 0.02;
    case ConversionStage::SideFile:
        return 0.002;
    }
    return 0;
}

std::vector<PlannedStage> planStages(const std::vector<std::string>& entryNames, const std::vector<CloudFormat>& formats,
                                     bool writePictures)
{
    const auto stage = [](ConversionStage kind, CloudFormat format = CloudFormat::Q4S) {
        return PlannedStage{kind, stageWeight(kind, format)};
    };
    const bool library = std::any_of(formats.begin(), formats.end(), isLibraryFormat);
    std::vector<PlannedStage> plan;
    for (const std::string& name : entryNames) {
        switch (getFileTypeFromName(name)) {
        case ftRawScan:
        case ftGrid:
            if (library) {
                // The export takes the station's scan and pictures in archive order, then the
                // calibration files, then the library's steps and one write per format.
                const std::string key = stationKeyOf(fileNameOf(name));
                for (const std::string& entry : entryNames) {
                    const TQFileType type = getFileTypeFromName(entry);
                    if (entry.find(key) != std::string::npos && (type == ftRawScan || type == ftCameraImage))
                        plan.push_back(stage(type == ftRawScan ? ConversionStage::ScanRead : ConversionStage::Picture));
                    else if (type == ftCalibration)
                        plan.push_back(stage(ConversionStage::SideFile));
                }
                for (const ConversionStage step : {ConversionStage::LibraryLoad, ConversionStage::LibraryPictures,
                                                   ConversionStage::LibraryColour})
                    plan.push_back(stage(step));
                for (const CloudFormat format : formats)
                    if (isLibraryFormat(format))
                        plan.push_back(stage(ConversionStage::LibraryWrite, format));
            }
            for (const CloudFormat format : formats)
                if (isTextFormat(format) || (format == CloudFormat::Q4S && !library))
                    plan.push_back(stage(ConversionStage::ScanRead, format));
            break;
        case ftCameraImage:
            if (writePictures)
                plan.push_back(stage(ConversionStage::Picture));
            break;
        case ftCalibration:
        case ftScanNotes:
        case ftText:
            plan.push_back(stage(ConversionStage::SideFile));
            break;
        default:
            break;
        }
    }
    return plan;
}

InputProgress::InputProgress(std::vector<PlannedStage> plan) : plan_(std::move(plan)), current_(plan_.size())
{
    for (const PlannedStage& stage : plan_) {
        weightBefore_.push_back(total_);
        total_ += stage.weight;
    }
}

void InputProgress::enter(ConversionStage stage)
{
    const size_t from = started_ ? current_ + 1 : 0;
    for (size_t i = from; i < plan_.size(); ++i) {
        if (plan_[i].stage == stage) {
            current_ = i;
            started_ = true;
            inPlan_ = true;
            return;
        }
    }
    inPlan_ = false;
}

double InputProgress::stageFraction(int position) const
{
    if (current_ >= plan_.size())
        return 0;
    const LibraryStep* step = libraryStep(plan_[current_].stage);
    const int start = step ? step->barStart : 0;
    const int end = step ? step->barEnd : 100;
    return std::clamp(double(position - start) / double(end - start), 0.0, 1.0);
}

int InputProgress::update(int position, const std::string& label)
{
    if (label.empty())
        return figure_;
    if (label != label_) {
        if (const std::optional<ConversionStage> stage = stageOfLabel(label))
            enter(*stage);
    } else if (position < position_ && inPlan_ && current_ < plan_.size()) {
        // The bar starting again under the same label is the next stage of the same kind: a
        // further list read from the scan, or a further write of the library's. A list read
        // after the library's writes keeps their label but starts below their share of the bar.
        const ConversionStage stage = plan_[current_].stage;
        enter(stage == ConversionStage::LibraryWrite && position < libraryStep(stage)->barStart
                  ? ConversionStage::ScanRead
                  : stage);
    }
    label_ = label;
    position_ = position;
    if (inPlan_ && current_ < plan_.size() && total_ > 0) {
        const double done = weightBefore_[current_] + plan_[current_].weight * stageFraction(position);
        figure_ = std::max(figure_, std::min(100, int(100.0 * done / total_)));
    }
    return figure_;
}
