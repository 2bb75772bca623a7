// E57 export: pictures first (their blobs), then the grid's valid points streamed row by row
// into one compressed vector, then the XML tree that describes both.
#include "nubo/e57_export.h"

#include "e57/e57_writer.h"
#include "grid/layout/grid_layout.h"
#include "nubo/e57_pictures.h"
#include "nubo/export_support.h"
#include "platform/pending_file.h"
#include "platform/recorded_value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace {

constexpr double kCoordinateScale = 0.0001;  // the grid's own 0.1 mm
// The reciprocal of kCoordinateScale, used for the bounds: 12345 grid units divide to 1.2345 m.
constexpr double kUnitsPerMetre = 10000.0;
// Declared both in the intensity field and in intensityLimits, so this one constant keeps the two
// equal.
constexpr int64_t kIntensityMaximum = 65535;
constexpr int64_t kColourMaximum = 255;
constexpr const char* kFormatName = "ASTM E57 3D Imaging Data File";

// The fields of one point record, in record order.
enum TField { kX, kY, kZ, kRow, kColumn, kIntensity, kRed, kGreen, kBlue, kFieldCount };

// [minimum, maximum] widened to at least one step, as readers cannot unpack an empty range.
std::pair<int64_t, int64_t> range(int64_t minimum, int64_t maximum)
{
    // Example: range(5, 5) gives [5, 6], and range(0, -1) for a grid with no rows gives [0, 1].
    return {minimum, std::max(maximum, minimum + 1)};
}

// Fields are pushed in TField order, because writePoints fills each record by those indices and
// writeScanXml reads fields[kRow] and fields[kColumn]; without colour the record ends after
// intensity.
std::vector<e57::FieldSpec> pointFields(const TLoadedGrid& grid, bool colour)
{
    std::vector<e57::FieldSpec> fields;
    const char* axes[3] = {"cartesianX", "cartesianY", "cartesianZ"};
    for (int axis = 0; axis < 3; ++axis) {
        // With no valid point the bounds stay inverted; any small range does then.
        const auto [minimum, maximum] = grid.validCount > 0 ? range(grid.minimum[axis], grid.maximum[axis])
                                                            : range(0, 0);
        fields.push_back({axes[axis], minimum, maximum, kCoordinateScale, 0.0});
    }
    // The counts widen to int64_t before 1 is subtracted, so an empty grid gives -1, which range
    // raises, rather than a wrapped unsigned value; 480 rows give [0, 479].
    const auto rows = range(0, int64_t{grid.rows} - 1), columns = range(0, int64_t{grid.columns} - 1);
    fields.push_back({"rowIndex", rows.first, rows.second, 0.0, 0.0});
    fields.push_back({"columnIndex", columns.first, columns.second, 0.0, 0.0});
    fields.push_back({"intensity", 0, kIntensityMaximum, 0.0, 0.0});
    if (colour) {
        fields.push_back({"colorRed", 0, kColourMaximum, 0.0, 0.0});
        fields.push_back({"colorGreen", 0, kColourMaximum, 0.0, 0.0});
        fields.push_back({"colorBlue", 0, kColourMaximum, 0.0, 0.0});
    }
    return fields;
}

// The matrix ApplyToPoint multiplies with: its columns are the images of the unit vectors.
void tiltMatrix(const TTiltCompensator& tilt, bool apply, double (&m)[3][3])
{
    // Column j is the image of unit vector j; without apply the images are the unit vectors
    // themselves and the matrix is the identity.
    for (int j = 0; j < 3; ++j) {
        double unit[3] = {0, 0, 0}, image[3] = {0, 0, 0};
        unit[j] = 1;
        if (apply)
            tilt.ApplyToPoint(unit[0], unit[1], unit[2], image[0], image[1], image[2]);
        else
            std::copy(unit, unit + 3, image);
        for (int i = 0; i < 3; ++i)
            m[i][j] = image[i];
    }
}

// A NUL-padded header text field as a string.
template <size_t N>
std::string headerText(const char (&field)[N])
{
    // strnlen stops at the first NUL or after N bytes, so a field filled to its end without a
    // terminator still yields all N characters.
    return std::string(field, strnlen(field, N));
}

std::string fileStem(const std::string& path)
{
    // The stem is cut only from the part after the last '/', so a dot in a folder name is ignored:
    // /data/st.1/scan gives scan, and a/st1.qrl gives st1.
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The text serves both as the scan's description and as the root's coordinateMetadata.
std::string gpsText(double latitude, double longitude, double altitude)
{
    // As the grid recorded them (whole 1e-9 arc-seconds and micrometres), without the binary
    // noise of the division.
    return "Station position (GPS, WGS 84): latitude " +
           platform::recordedValueText(latitude, kQrlArcNanosecondsPerDegree) + " deg, longitude " +
           platform::recordedValueText(longitude, kQrlArcNanosecondsPerDegree) + " deg, altitude " +
           platform::recordedValueText(altitude, kGpsMicrometresPerMetre) + " m";
}

// Metadata of the one scan, gathered before any writing; empty strings are left out of the XML,
// and scanGuid links the pictures to the scan and seeds the root's guid.
struct TStation {
    std::string scanGuid;
    std::string name, serial, model, description;
    double acquisitionStart = -1;  // GPS seconds; negative when unknown
    // Not initialised here; tiltMatrix fills all nine entries before placeScan or the XML reads
    // them.
    double scanRotation[3][3];
    // Stays zero unless a placement sets it, since the tilt has no translation.
    double scanTranslation[3] = {0, 0, 0};
};

// The tilt's rotation followed by the placement, when there is one, as the scan's pose.
void placeScan(const std::optional<TStationPlacement>& placement, TStation& station)
{
    if (!placement)
        return;
    double tilt[3][3];
    // The tilt is copied out first because scanRotation is overwritten entry by entry while the
    // product still needs its old values.
    std::memcpy(tilt, station.scanRotation, sizeof(tilt));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            station.scanRotation[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                station.scanRotation[i][j] += placement->rotation[i][k] * tilt[k][j];
        }
        station.scanTranslation[i] = placement->translation[i];
    }
}

// Must run after writePoints, as it declares the compressed vector from the points' fields and
// reference; every open here is matched by one close, and the last two close vectorChild and
// data3D.
void writeScanXml(e57::XmlWriter& xml, const TStation& station, const TLoadedGrid& grid,
                  const e57::CompressedVectorWriter& points, bool colour)
{
    xml.openVector("data3D");
    xml.openStructure("vectorChild");
    xml.string("guid", station.scanGuid);
    xml.string("name", station.name);
    if (!station.description.empty())
        xml.string("description", station.description);
    if (!station.model.empty())
        xml.string("sensorModel", station.model);
    if (!station.serial.empty())
        xml.string("sensorSerialNumber", station.serial);
    if (station.acquisitionStart >= 0)
        xml.dateTime("acquisitionStart", station.acquisitionStart);
    xml.pose("pose", e57::poseFromMatrix(station.scanRotation, station.scanTranslation));

    // Without valid points the grid's bounds are inverted, so cartesianBounds is left out.
    if (grid.validCount > 0) {
        xml.openStructure("cartesianBounds");
        const char* names[3][2] = {{"xMinimum", "xMaximum"}, {"yMinimum", "yMaximum"}, {"zMinimum", "zMaximum"}};
        for (int axis = 0; axis < 3; ++axis) {
            // Divided rather than scaled, so that 0.1 mm steps print as such.
            xml.real(names[axis][0], grid.minimum[axis] / kUnitsPerMetre);
            xml.real(names[axis][1], grid.maximum[axis] / kUnitsPerMetre);
        }
        xml.close();
    }
    // The index bounds come from the widened field specs, so they agree with what the points
    // declare; a one-row grid states rowMaximum 1.
    const std::vector<e57::FieldSpec>& fields = points.fields();
    xml.openStructure("indexBounds");
    xml.integer("rowMinimum", fields[kRow].minimum);
    xml.integer("rowMaximum", fields[kRow].maximum);
    xml.integer("columnMinimum", fields[kColumn].minimum);
    xml.integer("columnMaximum", fields[kColumn].maximum);
    // Records carry no return index, so both return bounds are 0.
    xml.integer("returnMinimum", 0);
    xml.integer("returnMaximum", 0);
    xml.close();
    xml.openStructure("intensityLimits");
    xml.integer("intensityMinimum", 0);
    xml.integer("intensityMaximum", kIntensityMaximum);
    xml.close();
    if (colour) {
        xml.openStructure("colorLimits");
        // A name containing Maximum gets 255 and the rest get 0: colorRedMaximum 255,
        // colorRedMinimum 0.
        for (const char* name : {"colorRedMinimum", "colorRedMaximum", "colorGreenMinimum", "colorGreenMaximum",
                                 "colorBlueMinimum", "colorBlueMaximum"})
            xml.integer(name, std::strstr(name, "Maximum") ? kColourMaximum : 0);
        xml.close();
    }
    xml.compressedVector("points", points.ref(), fields);
    xml.close();
    xml.close();
}

// A picture's metadata, kept after its JPEG bytes are dropped, with the blob reference its
// images2D entry points to.
struct TWrittenPicture {
    TE57Picture picture;
    e57::BlobRef blob;
};

// Every picture of the calibrated cameras as a JPEG blob, one progress step each.
HRESULT writePictures(e57::FileWriter& writer, const std::vector<TE57Camera>& cameras, TExportProgress& report,
                      uint32_t& step, std::vector<TWrittenPicture>& written)
{
    // Skips cameras lacking a calibration or pictures just as nuboExportE57 counts them, so the
    // steps add up to the total given to the progress.
    for (const TE57Camera& camera : cameras) {
        if (!camera.calibration || !camera.pictures)
            continue;
        for (const TImageRecord& record : *camera.pictures) {
            // Asking before each picture lets the callback stop the export between pictures.
            if (!report.beforeStep(step++))
                return QRLNUBO_ABORTED;
            TE57Picture picture;
            // A record without a loaded picture, or one that fails conversion, ends the whole
            // export with E_FAIL.
            if (!record.picture ||
                !nuboE57Picture(*camera.calibration, record.cameraMatrix, *record.picture, record.path, picture))
                return E_FAIL;
            const e57::BlobRef blob = writer.writeBlob(picture.jpeg.data(), picture.jpeg.size());
            // Once written, the bytes are in the file, so emptying them keeps written from holding
            // every JPEG at once.
            picture.jpeg = {};
            written.push_back({std::move(picture), blob});
        }
    }
    return S_OK;
}

// The valid points row by row, with picture colours (grey where none) when colours is set; one
// progress step per row.
HRESULT writePoints(e57::CompressedVectorWriter& points, const TLoadedGrid& grid, const TColouredGrid* colours,
                    bool colour, TExportProgress& report, uint32_t& step)
{
    // One record buffer is reused: the row index is set once per row, and the colour slots are set
    // only when the record has them.
    int64_t values[kFieldCount];
    for (uint32_t r = 0; r < grid.rows; ++r) {
        // The step counts every row, even one without a valid point.
        if (!report.beforeStep(step++))
            return QRLNUBO_ABORTED;
        const __QRLPointCoords* row = grid.row(r);
        values[kRow] = r;
        for (uint32_t c = 0; c < grid.columns; ++c) {
            const __QRLPointCoords& point = row[c];
            // Invalid points are left out, which is why each record carries its row and column.
            if (!nuboIsValidPoint(point))
                continue;
            values[kX] = point.x;
            values[kY] = point.y;
            values[kZ] = point.z;
            values[kColumn] = c;
            values[kIntensity] = point.intensity;
            if (colour) {
                const TRgb rgb = nuboPointColour(colours, r, c, point.intensity);
                values[kRed] = rgb.red;
                values[kGreen] = rgb.green;
                values[kBlue] = rgb.blue;
            }
            points.add(values);
        }
    }
    // finish completes the vector, and its failure is reported as E_FAIL.
    return points.finish() ? S_OK : E_FAIL;
}

void writeImagesXml(e57::XmlWriter& xml, const TStation& station, const std::vector<TWrittenPicture>& written)
{
    // A nominal pixel of 1 micrometre turns the focal lengths in pixels into metres.
    constexpr double kPixelSize = 1e-6;
    xml.openVector("images2D");
    for (const TWrittenPicture& entry : written) {
        const TE57Picture& picture = entry.picture;
        // The camera's pose in the scan's frame, then through the scan's own pose.
        double rotation[3][3], translation[3];
        // Composes the poses: rotation = scanRotation x picture.rotation and translation =
        // scanRotation x picture.translation + scanTranslation; with an identity scanRotation and
        // zero scanTranslation the picture's pose passes through unchanged.
        for (int i = 0; i < 3; ++i) {
            translation[i] = station.scanTranslation[i];
            for (int j = 0; j < 3; ++j) {
                rotation[i][j] = 0;
                for (int k = 0; k < 3; ++k)
                    rotation[i][j] += station.scanRotation[i][k] * picture.rotation[k][j];
                translation[i] += station.scanRotation[i][j] * picture.translation[j];
            }
        }
        xml.openStructure("vectorChild");
        xml.string("guid", e57::newGuid("images2D " + station.scanGuid + " " + picture.name));
        xml.string("name", picture.name);
        // associatedData3DGuid ties the picture to the scan written just before it.
        xml.string("associatedData3DGuid", station.scanGuid);
        if (!station.model.empty())
            xml.string("sensorModel", station.model);
        if (!station.serial.empty())
            xml.string("sensorSerialNumber", station.serial);
        xml.pose("pose", e57::poseFromMatrix(rotation, translation));
        xml.openStructure("pinholeRepresentation");
        xml.blob("jpegImage", entry.blob);
        xml.integer("imageWidth", picture.pinhole.width);
        xml.integer("imageHeight", picture.pinhole.height);
        // With fx 2000 and fy 1000 pixels, focalLength is 0.002 m and pixelHeight 2e-6 m, so
        // focalLength / pixelHeight gives back fy = 1000.
        xml.real("focalLength", picture.pinhole.fx * kPixelSize);
        xml.real("pixelWidth", kPixelSize);
        xml.real("pixelHeight", kPixelSize * picture.pinhole.fx / picture.pinhole.fy);
        // The principal point stays in pixels, as TE57Pinhole holds it.
        xml.real("principalPointX", picture.pinhole.principalX);
        xml.real("principalPointY", picture.pinhole.principalY);
        xml.close();
        xml.close();
    }
    xml.close();
}

} // namespace

HRESULT nuboExportE57(const TGridLoader& loader, const TColouredGrid* colours, const std::vector<TE57Camera>& cameras,
                      const TE57ExportOptions& options, const std::string& outputPath,
                      const NuboProgressCBDef* progress)
{
    // Both the grid and its header must be loaded; otherwise no output is created.
    const TLoadedGrid* grid = loader.Grid();
    const __QRLHeader* header = loader.Header();
    if (!grid || !header)
        return E_FAIL;
    const TColouredGrid* pictureColours = nuboMatchingColours(*grid, colours);
    // Colour is written only when it is asked for and nuboMatchingColours finds colours for this
    // grid.
    const bool colour = options.includeColour && pictureColours;

    TStation station;
    station.name = fileStem(loader.Path());
    station.serial = headerText(header->serialNumber);
    station.model = headerText(header->scannerModel);
    // The scanner's start time counts seconds since 1970; -1 stands for none.
    if (header->startTime > 0)
        station.acquisitionStart = e57::gpsTimeFromUnix(double(header->startTime));
    double latitude = 0, longitude = 0, altitude = 0;
    // A non-zero return from GetGPSCoordinates means a position was read.
    const bool gps = options.includeGps && loader.GetGPSCoordinates(&latitude, &longitude, &altitude) != 0;
    if (gps)
        station.description = gpsText(latitude, longitude, altitude);
    // The tilt must be in scanRotation before placeScan composes the placement with it.
    tiltMatrix(loader.Tilt(), options.applyTilt, station.scanRotation);
    placeScan(options.placement, station);
    // newGuid is given the scan's name, serial, start time and grid size.
    station.scanGuid = e57::newGuid("data3D " + station.name + " " + station.serial + " " +
                                    std::to_string(header->startTime) + " " + std::to_string(grid->rows) + "x" +
                                    std::to_string(grid->columns));

    // Counted the way writePictures iterates, so the progress total is the rows plus the pictures.
    size_t pictureCount = 0;
    for (const TE57Camera& camera : cameras)
        pictureCount += camera.calibration && camera.pictures ? camera.pictures->size() : 0;
    TExportProgress report(progress, grid->rows + static_cast<uint32_t>(pictureCount));
    uint32_t step = 0;

    platform::PendingFile output;
    // A failure to create the output is returned as it is.
    if (const HRESULT created = nuboCreateOutput(output, outputPath); created != S_OK)
        return created;
    e57::FileWriter writer(output.writer());
    // Pictures first: their blobs are described after the scan, in the XML written last.
    std::vector<TWrittenPicture> written;
    HRESULT result = writePictures(writer, cameras, report, step, written);
    // points outlives the XML below, which reads its fields and reference.
    std::unique_ptr<e57::CompressedVectorWriter> points;
    if (result == S_OK) {
        points = writer.startCompressedVector(pointFields(*grid, colour));
        result = writePoints(*points, *grid, pictureColours, colour, report, step);
    }
    // The XML goes last, after every binary section, and finish writes it into the file.
    if (result == S_OK) {
        e57::XmlWriter xml;
        xml.string("formatName", kFormatName);
        xml.string("guid", e57::newGuid("e57Root " + station.scanGuid));
        xml.integer("versionMajor", 1);
        xml.integer("versionMinor", 0);
        // Written even without GPS, as an empty string in that case.
        xml.string("coordinateMetadata", gps ? station.description : "");
        xml.dateTime("creationDateTime", e57::gpsTimeFromUnix(double(e57::creationTime())));
        writeScanXml(xml, station, *grid, *points, colour);
        writeImagesXml(xml, station, written);
        if (!writer.finish(xml.finish()))
            result = E_FAIL;
    }
    // A refused write is told as such, with the system's reason, whatever step met it first.
    if (result == S_OK || (result != QRLNUBO_ABORTED && writer.error() != 0))
        return nuboFinishOutput(output, false);
    // An abort, or an E_FAIL with no writer error, returns here without passing through
    // nuboFinishOutput.
    return result;
}
