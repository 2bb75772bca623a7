// Output path and progress of the grid exports.
#include "nubo/export_support.h"

#include <cmath>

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
    // Offset in path where the file name starts: gridPath "a/b.fls" (name at 2) in folder "out"
    // gives "out/b.fls", so 9 - (7 - 2) = 4.
    const size_t nameInPath = path.size() - (gridPath.size() - nameStart);
    const size_t dot = path.find_last_of('.');
    // Only a dot inside the file name is replaced, so "scans.v2/grid" keeps its folder and becomes
    // "scans.v2/grid.xyz".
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
    // Uses index + 1 so that the last step, steps - 1, lands exactly on RangeEnd, e.g. 0..100 over
    // 4 steps gives 25, 50, 75, 100.
    const int64_t scaled = (int64_t{progress_->RangeEnd} - progress_->RangeStart) * (int64_t{index} + 1);
    // Rounded down also for a range that runs backwards.
    const int64_t step = scaled >= 0 ? scaled / steps_ : -((-scaled + steps_ - 1) / steps_);
    const auto value = static_cast<int32_t>(progress_->RangeStart + step);
    // Repeated values, as with more steps than range, do not call back again.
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
    // The error number goes into the low 16 bits of the write-failure code.
    return error == 0 ? S_OK : qrlNuboWriteFailure(error);
}

std::optional<TStationPlacement> nuboPlacementFromMatrix(const double (&matrix)[16])
{
    // Rounding in a pose written as text leaves its rotation this far from orthonormal at most.
    constexpr double kTolerance = 1e-6;
    for (double value : matrix) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    if (matrix[12] != 0 || matrix[13] != 0 || matrix[14] != 0 || matrix[15] != 1)
        return std::nullopt;
    TStationPlacement placement;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            placement.rotation[i][j] = matrix[4 * i + j];
        placement.translation[i] = matrix[4 * i + 3];
    }
    const auto& r = placement.rotation;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Each pair of rows must have dot product 1 with itself and 0 with the others, within
            // kTolerance.
            const double dot = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
            if (std::abs(dot - (i == j ? 1.0 : 0.0)) > kTolerance)
                return std::nullopt;
        }
    }
    const double determinant = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                               r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // A negative determinant is a reflection, which is not a rigid motion.
    if (determinant <= 0)
        return std::nullopt;
    return placement;
}
