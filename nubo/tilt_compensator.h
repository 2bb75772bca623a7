// Levelling of exported points by the tilt vector a station recorded.
#pragma once

#include "mtxlib/gen_mtx.h"
#include "nubo/grid_vector_types.h"

class TTiltCompensator {
public:
    // Builds the rotation from a tilt vector and turns compensation on. A vector with a missing
    // component, or a null one, turns it off and keeps the previous rotation.
    bool Init(const QRLLSFILE_Q4S_GINT32* tilt);
    // Outputs the rotated point, or the point itself while compensation is off; returns
    // whether compensation is on.
    bool ApplyToPoint(double x, double y, double z, double& ox, double& oy, double& oz) const;
    // The entries of the rotation ApplyToPoint multiplies with; false, with m untouched, while
    // compensation is off.
    bool Rotation(double (&m)[3][3]) const;
    // The box around the eight rotated corners, or the box itself while compensation is off.
    bool ApplyToBounds(double minX, double minY, double minZ, double maxX, double maxY,
                       double maxZ, double& oMinX, double& oMinY, double& oMinZ, double& oMaxX,
                       double& oMaxY, double& oMaxZ) const;
    // An extra rotation that turns points before the tilt (none for null; the caller keeps it
    // alive). Its product with the tilt is taken now, so a later Init does not change it.
    bool SetZRotMatrix(const MtxLib::TGenMtx* z);
    // The tilt rotation; the identity while compensation is off.
    MtxLib::TGenMtx* GetRMtx();

private:
    bool enabled = false;
    MtxLib::TGenMtx R;
    const MtxLib::TGenMtx* zRotation = nullptr;
    MtxLib::TGenMtx RZ;
};
