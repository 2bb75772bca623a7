// Rows are computed with the same expressions as a per-measure computation would use, so the
// looked-up values are bit for bit those.
#include "raw/vertical_angles.h"

#include "geometry/scalars.h"

#include <cmath>
#include <numbers>

// All four keys must match exactly. The doubles are compared with ==, so a layout is reused only
// for a bit-identical start angle and step.
std::shared_ptr<const VerticalAngleRows> VerticalAngleCache::rowsFor(double startAngle, double step, int rowCount,
                                                                     bool freeSpan)
{
    for (const Layout& layout : layouts_)
        if (layout.rowCount == rowCount && layout.freeSpan == freeSpan && layout.startAngle == startAngle &&
            layout.step == step)
            return layout.rows;

    // On a miss the slots are overwritten in turn. A replaced slot's old rows stay alive for any
    // caller still holding its shared pointer.
    Layout& layout = layouts_[nextToReplace_];
    nextToReplace_ = (nextToReplace_ + 1) % kLayouts;
    layout.startAngle = startAngle;
    layout.step = step;
    layout.rowCount = rowCount;
    layout.freeSpan = freeSpan;
    // A negative rowCount gives an empty vector, and the loop below does not run.
    auto rows = std::make_shared<VerticalAngleRows>(size_t(rowCount > 0 ? rowCount : 0));
    for (int row = 0; row < rowCount; ++row) {
        // Each angle is computed from the start as row * step rather than by summing steps, so no
        // rounding error carries from one row to the next.
        const double vertical = startAngle + row * step;
        VerticalAngleRow& out = (*rows)[size_t(row)];
        if (freeSpan) {
            qlsSinCos(vertical, out.sine, out.cosine);
            out.headPath = (21500 * std::cos(vertical / 2) - 27500) / std::sin(vertical / 2);
        } else {
            // Older files measure the angle from the other side, hence pi/2 - v.
            qlsSinCos(std::numbers::pi / 2 - vertical, out.sine, out.cosine);
            out.headPath = 0;
        }
    }
    layout.rows = rows;
    return rows;
}
