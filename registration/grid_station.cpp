// Grid file to levelled points through the point cloud library's own loading and levelling.
#include "registration/grid_station.h"

#include "station/loaded_grid.h"
#include "nubo/export_support.h"
#include "nubo/grid_loader.h"

#include <limits>

namespace registration {

// The points keep the loaded grid's size and order, and invalid points stay NaN so that each index
// still matches its row and column. The function returns an empty string on success and the reason
// as text otherwise.
std::string loadLevelledGrid(platform::Workers& workers, const std::string& path, LevelledGrid& grid)
{
    TGridLoader loader(workers);
    if (loader.Open(path.c_str(), nullptr) != S_OK || loader.Grid() == nullptr)
        return "the grid cannot be read";
    const TLoadedGrid& loaded = *loader.Grid();
    double rotation[3][3];
    // levelled records what Rotation returns. The levelling below is built from the same tilt.
    grid.levelled = loader.Tilt().Rotation(rotation);
    const TLevelling levelling(loader.Tilt(), true);
    grid.rows = loaded.rows;
    grid.columns = loaded.columns;
    const float none = std::numeric_limits<float>::quiet_NaN();
    grid.points.assign(loaded.points.size(), Eigen::Vector3f(none, none, none));
    for (size_t i = 0; i < loaded.points.size(); ++i) {
        const __QRLPointCoords& point = loaded.points[i];
        if (!nuboIsValidPoint(point))
            continue;
        // Coordinates are converted with nuboMetres first and then levelled in place as doubles
        // before being narrowed to float.
        double x = nuboMetres(point.x), y = nuboMetres(point.y), z = nuboMetres(point.z);
        levelling.apply(x, y, z);
        grid.points[i] = Eigen::Vector3f(float(x), float(y), float(z));
    }
    double latitude = 0, longitude = 0, altitude = 0;
    // The GPS fix is set only when GetGPSCoordinates returns nonzero; otherwise grid.gps is left
    // as it was.
    if (loader.GetGPSCoordinates(&latitude, &longitude, &altitude) != 0)
        grid.gps = GpsFix{latitude, longitude, altitude};
    return {};
}

} // namespace registration
