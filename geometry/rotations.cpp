// Plane and space rotations of points.
#include "geometry/rotations.h"

#include "geometry/scalars.h"

void qlsRotate2D(double& x, double& y, double x0, double y0, double s, double c)
{
    x = x0 * c - y0 * s;
    y = x0 * s + y0 * c;
}

void qlsRotate2D(double& x, double& y, double x0, double y0, double angle)
{
    double s, c;
    qlsSinCos(angle, s, c);
    qlsRotate2D(x, y, x0, y0, s, c);
}

void qlsRotate2D(__QLSVector2& point, const __QLSVector2& centre, double s, double c)
{
    double x, y;
    qlsRotate2D(x, y, point.x - centre.x, point.y - centre.y, s, c);
    point = {x + centre.x, y + centre.y};
}

void qlsRotate2D(__QLSVector2& point, const __QLSVector2& centre, double angle)
{
    double s, c;
    qlsSinCos(angle, s, c);
    qlsRotate2D(point, centre, s, c);
}

void qlsRotate3D(__QLSVector3& out, const __QLSVector3& p, double sinElevation, double cosElevation,
                 double sinAzimuth, double cosAzimuth)
{
    double x, z;
    qlsRotate2D(x, z, p.x, p.z, sinElevation, cosElevation);
    double turnedX, turnedY;
    qlsRotate2D(turnedX, turnedY, x, p.y, sinAzimuth, cosAzimuth);
    out = {turnedX, turnedY, z};
}

void qlsRotate3D(__QLSVector3& out, const __QLSVector3& p, double elevation, double azimuth)
{
    double sinElevation, cosElevation, sinAzimuth, cosAzimuth;
    qlsSinCos(elevation, sinElevation, cosElevation);
    qlsSinCos(azimuth, sinAzimuth, cosAzimuth);
    qlsRotate3D(out, p, sinElevation, cosElevation, sinAzimuth, cosAzimuth);
}
