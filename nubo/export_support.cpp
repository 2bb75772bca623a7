// Output path and progress of the grid exports.
#include "nubo/export_support.h"

std::string nuboExportPath(const std::string& gridPath, const std::string& outputFolder, const char* extension)
{
    const size_t nameStart = gridPath.find_last_of('/') + 1;  // 0 when there is no folder
    std::string path;
    if (outputFolder.empty()) {
        path = gridPath;
    } else {
        path = outputFolder;
        if (path.back() != '/')
            path += '/';
        path.append(gridPath, nameStart);
    }
    const size_t nameInPath = path.size() - (gridPath.size() - nameStart);
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot >= nameInPath)
        path.erase(dot);
    return path + extension;
}

TExportProgress::TExportProgress(const NuboProgressCBDef* progress, uint32_t steps)
    : progress_(progress && progress->Callback ? progress : nullptr), steps_(steps)
{
}

bool TExportProgress::beforeStep(uint32_t index)
{
    if (!progress_)
        return true;
    const int64_t scaled = (int64_t{progress_->RangeEnd} - progress_->RangeStart) * (int64_t{index} + 1);
    // Rounded down also for a range that runs backwards.
    const int64_t step = scaled >= 0 ? scaled / steps_ : -((-scaled + steps_ - 1) / steps_);
    const auto value = static_cast<int32_t>(progress_->RangeStart + step);
    if (lastReported_ == value)
        return true;
    lastReported_ = value;
    return progress_->Callback(value, progress_->Context) != 0;
}

HRESULT nuboCreateOutput(platform::PendingFile& output, const std::string& outputPath)
{
    return output.create(outputPath) == 0 ? S_OK : E_FAIL;
}

HRESULT nuboFinishOutput(platform::PendingFile& output, bool aborted)
{
    if (aborted) {
        output.discard();
        return QRLNUBO_ABORTED;
    }
    const int error = output.finish();
    return error == 0 ? S_OK : qrlNuboWriteFailure(error);
}
