// Rotations of points in the plane and in space, given sines and cosines or angles (radians).
// They turn anticlockwise for a positive angle.
#pragma once

#include "geometry/vectors.h"

// (x, y) = (x0, y0) turned by the angle whose sine is s and cosine c.
void qlsRotate2D(double& x, double& y, double x0, double y0, double s, double c);
void qlsRotate2D(double& x, double& y, double x0, double y0, double angle);
// Turns point about centre.
void qlsRotate2D(__QLSVector2& point, const __QLSVector2& centre, double s, double c);
void qlsRotate2D(__QLSVector2& point, const __QLSVector2& centre, double angle);

// out = p turned first in elevation (in the x-z plane, lifting +x towards +z) and then in
// azimuth (about z, turning +x towards +y); (1, 0, 0) ends at the spherical direction of the
// two angles. out may be p.
void qlsRotate3D(__QLSVector3& out, const __QLSVector3& p, double sinElevation, double cosElevation,
                 double sinAzimuth, double cosAzimuth);
void qlsRotate3D(__QLSVector3& out, const __QLSVector3& p, double elevation, double azimuth);
