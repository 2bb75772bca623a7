// The station of an archive seen whole, for any display: a panorama of its grid at a reduced
// resolution coloured from its pictures by the point cloud library (grey from intensity where
// no picture reaches), the same points in 3D, and the facts of the station.
#pragma once

#include "app/driver/conversion_driver.h"
#include "app/driver/previews.h"
#include "app/driver/station_grid.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct StationFacts {
    std::string name;
    ScanFacts scan;
    bool hasGps = false;
    double latitude = 0, longitude = 0, altitude = 0;  // degrees, metres
    std::string cameras;  // letters of the cameras with a calibration file, in archive order
    int pictures = 0;     // the view: developed; the facts alone: held by the archive
};

// The angles in degrees the levelling turns about X and Y; false when the scan measured no tilt.
bool tiltAngles(const ScanFacts& scan, double& aboutX, double& aboutY);

// "label", "value" pairs in display order.
std::vector<std::pair<std::string, std::string>> stationFactLines(const StationFacts& facts);

// A point of the 3D view: metres in the levelled scanner frame (the scanner at the origin).
struct StationPoint {
    float x, y, z;
    uint8_t r, g, b;
    uint8_t grey;   // from intensity
    uint32_t cell;  // its panorama pixel: row x width + column
};

struct StationView {
    StationFacts facts;
    PreviewPicture panorama;  // one pixel per kept cell, columns across (last first), black without a point
    std::vector<StationPoint> points;
    // The grid as a surface: triangles of neighbouring cells, three indices into points each. Cells
    // whose ranges jump (an edge in depth) are not joined; none at all when the points were thinned.
    std::vector<uint32_t> surface;
    bool coloured = false;  // pictures and calibration were there and the library coloured them
};

// One cell in kStationViewStep x kStationViewStep of the grid is kept.
constexpr int kStationViewStep = 2;

// Degrees between neighbouring kept cells across (columns) and down (rows); 0 when the scan did not say.
struct CellAngles {
    double across = 0;
    double down = 0;
};
CellAngles keptCellAngles(const ScanFacts& scan);

// The panorama's longer side is stretched to no more than this many pixels.
constexpr int kMaxPanoramaSide = 4096;
// The panorama with its angular aspect: the axis whose cells span the larger angle stretched (by
// linear interpolation) until a pixel spans the same angle across and down, its longer side at
// most kMaxPanoramaSide. Unchanged when either angle is unknown.
PreviewPicture angularPanorama(const PreviewPicture& cells, const CellAngles& angles);

// Neighbouring cells are joined into the surface while the farther range is at most this many
// times the nearer.
constexpr float kMaxSurfaceRangeRatio = 1.1f;
// Two triangles per square of four neighbouring cells of a width x height panorama (one where
// only three of its cells hold a point), from points whose cell says where they are.
std::vector<uint32_t> surfaceTriangles(const std::vector<StationPoint>& points, int width, int height);
// The 3D view gets at most this many points; more are thinned evenly.
constexpr size_t kMaxStationViewPoints = 3000000;

// Results of buildStationView.
constexpr int kStationViewOk = 0;
constexpr int kStationViewStopped = -1;       // the stop button
constexpr int kStationViewNoArchive = -2;     // not opened or not a readable archive
constexpr int kStationViewNoScan = -3;        // the archive holds no raw scan
constexpr int kStationViewNoFolder = -4;      // no private temporary folder
constexpr int kStationViewScanFailed = -5;    // the raw scan could not be turned into a grid
constexpr int kStationViewLibraryFailed = -6; // the library could not load or write the grid

// Builds the view of the first raw scan of the archive and its pictures, showing progress
// (with a bar) and ending early on a stop request. Everything it writes lives in a private
// temporary folder removed before it returns.
int buildStationView(platform::Workers& workers, const std::string& archivePath, ProgressState& progress, NuboAllocFunction nuboAlloc,
                     StationView& view);
// The facts alone, as the view shows them, without developing or colouring anything: the scan
// read for its facts, the GPS position as the library reads it from the grid, the calibration
// files and the station's pictures counted. Results as buildStationView's.
int readStationFacts(platform::Workers& workers, const std::string& archivePath, ProgressState& progress,
                     NuboAllocFunction nuboAlloc, StationFacts& facts);
