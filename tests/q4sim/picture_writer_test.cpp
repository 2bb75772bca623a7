// Camera pictures of the synthetic scanner: names and pan positions, scan measures landing on
// pixels that show their surface, development back into the rendered picture from both header
// forms, and the pictures and calibration files in station archives and on the command line.
#include "archive/archive_reader.h"
#include "camera/camera_raw_header.h"
#include "camera/camera_raw_to_jpeg.h"
#include "camera/image_process.h"
#include "core/qls_file_stream.h"
#include "core/qls_memory_stream.h"
#include "platform/picture_files.h"
#include "support/q4sim_command.h"
#include "support/temp_dir.h"
#include "tools/q4sim/lib/command_line.h"
#include "tools/q4sim/lib/picture_writer.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace q4sim;
using platform::RgbImage;

namespace {

// Pixels are stored row by row, three bytes each, so (x, y) starts at byte (y * width + x) * 3.
// For example, (2, 1) in a 160-wide picture starts at byte 486. Nothing checks bounds, so x must
// be 0 to width - 1 and y must be 0 to height - 1.
Rgb pixelAt(const RgbImage& image, int x, int y)
{
    // Casting y to size_t before multiplying keeps the offset out of int arithmetic for large
    // pictures.
    const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

// The pixel and its eight neighbours (those inside the picture) have one colour.
bool flatAround(const RgbImage& image, int x, int y)
{
    // At a border only the neighbours inside the picture are compared. A corner pixel is therefore
    // checked against three neighbours, and a one-pixel picture is always flat.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height && !(pixelAt(image, nx, ny) == pixelAt(image, x, y)))
                return false;
        }
    return true;
}

// The quarter turn the colourisation gives E pictures: (x, y) goes to (y, width - 1 - x).
RgbImage turnCounterClockwise(const RgbImage& image)
{
    // Width and height swap, and the buffer keeps the same byte count.
    RgbImage turned{image.height, image.width, std::vector<uint8_t>(image.pixels.size())};
    // Source row y becomes turned column y, and source column x becomes turned row width - 1 - x.
    // In a 3 x 2 picture the top-left pixel goes to the bottom-left, which undoes turnClockwise.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::memcpy(&turned.pixels[(size_t(image.width - 1 - x) * turned.width + y) * 3],
                        &image.pixels[(size_t(y) * image.width + x) * 3], 3);
    return turned;
}

// Picture names are the station name, a hyphen, the camera letter and the pan padded to nine
// digits. panPositions(n) spaces n pans over 360000000 and rounds each to the nearest whole
// number: 360000000 * 6 / 7 = 308571428.57 gives 308571429, not a truncated value. A count of 0
// gives no pans.
TEST(PictureNames, PanPositionsAndNamesFollowTheStationsRule)
{
    EXPECT_EQ(pictureName("st01", 'U', 120000000), "st01-U120000000");
    EXPECT_EQ(pictureName("st01", 'E', 0), "st01-E000000000");
    EXPECT_EQ(pictureName("North", 'D', 359999999), "North-D359999999");
    EXPECT_EQ(panPositions(6), (std::vector<int32_t>{0, 60000000, 120000000, 180000000, 240000000, 300000000}));
    EXPECT_EQ(panPositions(7)[1], 51428571);  // 51.4285714 degrees, rounded
    EXPECT_EQ(panPositions(7)[6], 308571429);
    EXPECT_TRUE(panPositions(0).empty());
}

TEST(PictureSettings, RefusesWhatCannotBeWritten)
{
    // Each case changes one field from the PictureSettings defaults. The message is a substring
    // the returned error must contain.
    struct Case {
        PictureSettings settings;
        const char* message;
    } cases[] = {
        {{.perCamera = -1}, "0 to 360"},
        {{.perCamera = 361}, "0 to 360"},
        {{.cameras = ""}, "among U, D and E"},
        {{.cameras = "UX"}, "among U, D and E"},
        {{.cameras = "UDU"}, "among U, D and E"},
        {{.width = 641}, "even"},
        {{.height = 0}, "even"},
        {{.width = 16386}, "even"},
        {{.width = 16384, .height = 16384}, "134217728 pixels"},
        {{.headerForm = 3}, "form must be 1 or 2"},
        {{.checkerSize = -1}, "checker"},
        {{.checkerSize = NAN}, "checker"},
    };
    for (const Case& c : cases) {
        const char* error = checkPictureSettings(c.settings);
        // ASSERT stops at the first case that is wrongly accepted, so strstr is never given a null
        // pointer.
        ASSERT_NE(error, nullptr) << c.message;
        EXPECT_NE(std::strstr(error, c.message), nullptr) << error;
    }
    // The smallest picture accepted is 2 x 2, and the camera letters may come in any order.
    EXPECT_EQ(checkPictureSettings({.perCamera = 6, .cameras = "EDU", .width = 2, .height = 2}), nullptr);
}

// Nothing stands between the camera and the measure's point (the camera sees past edges
// from elsewhere than the scanner's centre).
bool seenByCamera(const CameraModel& camera, const ScanSettings& scan, const ExpectedMeasure& m, int32_t pan)
{
    // The camera projects the measure's point to picture coordinates at this pan. Casting back
    // from those coordinates must hit within 1 cm of the scanner's own hit. Otherwise something
    // nearer the camera covers the point.
    double x, y;
    Hit hit;
    return camera.project(m.point, pan, x, y) && castPicturePosition(camera, scan.scene, scan.pose, x, y, pan, hit) &&
           length(hit.point - m.roomHit) < 0.01;
}

TEST(PictureWriter, ScanMeasuresLandOnPixelsShowingTheirSurface)
{
    // Every valid measure that the colourisation samples from a pixel inside a flat area of a
    // picture finds its own surface's colour there.
    ScanSettings scan;
    // A tilted pose away from the scene's origin means the scanner and camera views differ, as a
    // real station's do.
    scan.columns = 256;
    scan.pointsPerColumn = 200;
    scan.pose.position = {8.5, 6.0, 1.7};
    scan.pose.tilted = true;
    scan.pose.aboutY = 0.015;
    const ScanModel model(scan);
    ASSERT_EQ(model.error(), nullptr);
    int compared = 0;
    // Every camera is checked at four pans, each with checker size 0, so surfaces have their plain
    // colours.
    for (char letter : {'U', 'D', 'E'}) {
        const CameraModel camera = CameraModel::standard(letter, 160, 120);
        for (int32_t pan : panPositions(4)) {
            const RgbImage picture = renderPicture(camera, scan.scene, scan.pose, pan, 0);
            // Only every third column and point is taken, which limits the work to 86 x 67
            // measures per picture.
            for (int32_t column = 0; column < scan.columns; column += 3)
                for (int32_t point = 0; point < scan.pointsPerColumn; point += 3) {
                    const ExpectedMeasure m = model.measure(column, point);
                    int32_t x, y;
                    // The test skips flagged measures, points that sampledPixel does not place in
                    // the picture, pixels at colour edges and points the camera cannot see. Inside
                    // a flat block a sample one pixel off still finds the same colour.
                    if (m.flags != 0 || !camera.sampledPixel(m.point, pan, x, y) || !flatAround(picture, x, y) ||
                        !seenByCamera(camera, scan, m, pan))
                        continue;
                    ++compared;
                    EXPECT_EQ(pixelAt(picture, x, y), scan.scene.colour(m.surface))
                        << letter << " pan " << pan << " measure " << column << ", " << point;
                }
        }
    }
    // More than 2000 comparisons must be made, so the test cannot pass by skipping nearly
    // everything.
    EXPECT_GT(compared, 2000);
}

TEST(PictureWriter, CheckerSquaresDarkenEveryOtherSquareOfASurface)
{
    const Scene scene = Scene::standardRoom();
    const Pose pose;
    const CameraModel camera = CameraModel::standard('U', 160, 120);
    // The same view is rendered without checker squares and with 0.5 squares, so any difference
    // comes from the squares alone.
    const RgbImage plain = renderPicture(camera, scene, pose, 0, 0);
    const RgbImage checked = renderPicture(camera, scene, pose, 0, 0.5);
    int darker = 0, same = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            const Rgb p = pixelAt(plain, x, y), c = pixelAt(checked, x, y);
            // A darkened pixel has each channel multiplied by 3 and then integer-divided by 4. For
            // example, 200 becomes 150 and 101 becomes 75.
            if (c == p)
                ++same;
            else if (c == Rgb{uint8_t(p.r * 3 / 4), uint8_t(p.g * 3 / 4), uint8_t(p.b * 3 / 4)})
                ++darker;
        }
    // Every pixel must be either unchanged or darkened exactly; no other change is allowed.
    EXPECT_EQ(darker + same, plain.width * plain.height);
    // Both kinds must cover more than a third of the picture, so the squares neither vanish nor
    // take over.
    EXPECT_GT(darker, plain.width * plain.height / 3);
    EXPECT_GT(same, plain.width * plain.height / 3);
}

// Keeps the developed picture.
struct DevelopedPicture : QLSImageProcessor {
    RgbImage image;
    int rgb(void* pixels, int size, int width, int height, const __QLSImageProcessOptions&) override
    {
        const auto* begin = static_cast<const uint8_t*>(pixels);
        // Copies exactly size bytes from the developed buffer, keeping the width and height as
        // given.
        image = {width, height, std::vector<uint8_t>(begin, begin + size)};
        return 1;
    }
};

TEST(PictureWriter, CameraRawImagesDevelopBackIntoTheRenderedPicture)
{
    // Form 1 and form 2 headers are covered. The file route is taken for U and E in form 1, and
    // direct development for the others.
    struct Case {
        char letter;
        int form;
        bool throughPictureFile;  // developed as the converter does, into a PNG file
    } cases[] = {{'U', 1, true}, {'D', 1, false}, {'E', 1, true}, {'U', 2, false}, {'E', 2, false}};
    const Scene scene = Scene::standardRoom();
    const Pose pose;
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " form " + std::to_string(c.form));
        const CameraModel camera = CameraModel::standard(c.letter, 96, 64);
        // The pan of 30000000 and checker size 2.5 give the picture edges inside surfaces as well
        // as between them.
        const RgbImage rendered = renderPicture(camera, scene, pose, 30000000, 2.5);
        const std::vector<uint8_t> bytes = cameraRawImage(camera, rendered, c.form);
        // E pictures are stored turned, so a 96 x 64 rendering is stored as 64 x 96.
        const int storedWidth = c.letter == 'E' ? 64 : 96, storedHeight = c.letter == 'E' ? 96 : 64;

        QLSMemoryStream stream;
        ASSERT_EQ(stream.Write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
        stream.SetPosition(0);
        __QLSRawImageHeader header;
        ASSERT_EQ(cameraRawReadHeader(stream, header), 0);
        // After reading the header, the stream sits at its end: 16 bytes for form 1 and 64 for
        // form 2.
        EXPECT_EQ(stream.GetPosition(), c.form == 1 ? 16 : 64);
        EXPECT_EQ(header.magic, c.form == 1 ? kCameraRawMagicV1 : kCameraRawMagicV2);
        EXPECT_EQ(header.version, c.form == 1 ? kCameraRawVersion1 : kCameraRawVersion2);
        EXPECT_EQ(header.processFlags, c.form == 1 ? 0u : ipHeaderDefaultFlags);
        EXPECT_EQ(header.width, storedWidth);
        EXPECT_EQ(header.height, storedHeight);
        // The data is one mosaic byte per pixel. For example, 96 * 64 gives 6144 bytes.
        ASSERT_EQ(header.dataSize, uint32_t(storedWidth * storedHeight));
        // The full file size can be predicted from the settings alone. For form 2 that is 64 +
        // 6144 = 6208 bytes.
        EXPECT_EQ(int64_t(bytes.size()), cameraRawImageSize({.width = 96, .height = 64, .headerForm = c.form}));

        RgbImage developed;
        if (c.throughPictureFile) {
            const std::string path = dir.file(std::string(1, c.letter) + ".png");
            // The converter reads the whole file again from the start, header included.
            stream.SetPosition(0);
            ASSERT_EQ(cameraRawToJpeg(&stream, path.c_str()), 1);
            ASSERT_EQ(platform::readPicture(path, developed), 0);
        } else {
            // Stored flags ask for white balance and contrast; without them development keeps colours.
            __QLSImageProcessOptions options;
            cameraRawHeaderToOptions(header, options);
            // Form 1 carries no process flags, while form 2 carries the defaults, which include
            // both of these.
            EXPECT_EQ(options.flags & (ipAutoWhiteBalance | ipContrast), c.form == 1 ? 0 : ipAutoWhiteBalance | ipContrast);
            // With both flags cleared, the developed colours can be compared exactly with the
            // rendered ones.
            options.flags &= ~(ipAutoWhiteBalance | ipContrast);
            DevelopedPicture processor;
            // The image data begins right after the header.
            ASSERT_EQ(imageProcess(bytes.data() + (c.form == 1 ? 16 : 64), int(header.dataSize), header.width,
                                   header.height, &processor, options),
                      1);
            developed = processor.image;
        }
        // As the colourisation loads it, the picture is the rendered one again.
        const RgbImage loaded = c.letter == 'E' ? turnCounterClockwise(developed) : developed;
        ASSERT_EQ(loaded.width, 96);
        ASSERT_EQ(loaded.height, 64);
        int flat = 0;
        for (int y = 0; y < loaded.height; ++y)
            for (int x = 0; x < loaded.width; ++x)
                if (flatAround(rendered, x, y)) {
                    ++flat;
                    ASSERT_EQ(pixelAt(loaded, x, y), pixelAt(rendered, x, y)) << x << ", " << y;
                }
        // More than half the pixels must be compared, so the check is not empty.
        EXPECT_GT(flat, loaded.width * loaded.height / 2);
    }
}

TEST(PictureWriter, TurnClockwiseMovesTheTopLeftPixelTopRight)
{
    // 3 x 2 picture, pixel values 0 to 5 in row order.
    RgbImage picture{3, 2, {}};
    // Each pixel gets its index in all three channels, so the first byte of a pixel tells where it
    // came from.
    for (uint8_t i = 0; i < 6; ++i)
        picture.pixels.insert(picture.pixels.end(), {i, i, i});
    const RgbImage turned = turnClockwise(picture);
    ASSERT_EQ(turned.width, 2);
    ASSERT_EQ(turned.height, 3);
    // The bottom-left source pixel (3) becomes the top-left and the top-left (0) becomes the
    // top-right. Each turned row reads one source column from the bottom up.
    const uint8_t expected[] = {3, 0, 4, 1, 5, 2};  // rows of the turned picture
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(turned.pixels[size_t(i) * 3], expected[i]) << i;
    // The mosaic keeps blue, green / green, red of each 2 x 2 cell.
    const std::vector<uint8_t> mosaic = bayerMosaic({2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    EXPECT_EQ(mosaic, (std::vector<uint8_t>{3, 5, 8, 10}));
}

std::string entryBytes(QLSArchiveFileReader& archive, int index)
{
    // The buffer is sized from the archive's recorded entry size. EXPECT rather than ASSERT lets
    // the caller still compare a short read.
    std::string bytes(size_t(archive.GetFileSize(index)), '\0');
    EXPECT_EQ(archive.GetStream(index)->Read(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
    return bytes;
}

TEST(StationPictures, ArchiveHoldsEachCamerasPicturesThenTheCalibrationFiles)
{
    StationSettings station;
    station.name = "st01";
    station.scan.columns = 40;
    station.scan.pointsPerColumn = 50;
    station.pictures = {.perCamera = 2, .cameras = "DE", .width = 64, .height = 48, .headerForm = 2};
    QLSMemoryStream archiveBytes;
    // Two pictures per camera give pans 0 and 180000000 for D and for E.
    ASSERT_EQ(writeStation(station, archiveBytes), kWritten);
    archiveBytes.SetPosition(0);
    QLSArchiveFileReader archive(&archiveBytes);
    ASSERT_EQ(archive.Read(), 0);
    // The archive holds the three scan files first, then the pictures camera by camera in the
    // order of the cameras string with pans rising, then one calibration file per camera in the
    // same order.
    const std::vector<std::string> names = {"st01.q4r",           "st01.q4m",           "st01.txt",
                                            "st01-D000000000.q4i", "st01-D180000000.q4i", "st01-E000000000.q4i",
                                            "st01-E180000000.q4i", "D_Q410PS300000.cal", "E_Q410PS300000.cal"};
    ASSERT_EQ(archive.GetFileCount(), int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_STREQ(archive.GetFileName(int(i)), names[i].c_str());

    const CameraModel e = CameraModel::standard('E', 64, 48);
    // Entry 6 must match, byte for byte, a fresh rendering of E at pan 180000000 in form 2, so
    // writing depends only on the settings.
    const std::vector<uint8_t> expected =
        cameraRawImage(e, renderPicture(e, station.scan.scene, station.scan.pose, 180000000, 0), 2);
    EXPECT_EQ(entryBytes(archive, 6), std::string(expected.begin(), expected.end()));
    const std::string calibration = entryBytes(archive, 7);
    // rfind from position 0 is a prefix test.
    EXPECT_EQ(calibration.rfind("<?xml", 0), 0u);
    // The D calibration file names a .jpeg picture at pan 240000000, which is not among this
    // station's two D pans.
    EXPECT_NE(calibration.find(" Image=\"st01-D240000000.jpeg\" PanPos=\"240000000\""), std::string::npos);
    EXPECT_NE(calibration.find("<Match "), std::string::npos);

    // An odd width is refused before anything is written, so the stream stays empty.
    station.pictures.width = 63;
    QLSMemoryStream refused;
    EXPECT_EQ(writeStation(station, refused), kBadSettings);
    EXPECT_EQ(refused.GetSize(), 0);
}

using Outcome = testing_support::Q4simOutcome;
const auto run = testing_support::runQ4sim;

TEST(StationPictures, CommandLineAddsPicturesToStationsOnly)
{
    testing_support::TempDir dir;
    const std::string out = dir.file("st.q4a");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"raw", "--out", out, "--pictures", "2"}, "only with the station command"},
        {{"station", "--out", out, "--pictures", "two"}, "--pictures needs a whole number"},
        {{"station", "--out", out, "--pictures", "400"}, "0 to 360"},
        {{"station", "--out", out, "--pictures", "1", "--cameras", "UX"}, "among U, D and E"},
        {{"station", "--out", out, "--pictures", "1", "--picture-size", "32"}, "two whole numbers"},
        {{"station", "--out", out, "--pictures", "1", "--picture-size", "33,24"}, "even"},
        {{"station", "--out", out, "--pictures", "1", "--picture-form", "3"}, "1 or 2"},
        {{"station", "--out", out, "--pictures", "1", "--checker", "-2"}, "checker"},
    };
    // Every bad command line must exit with status 2 and name the problem on standard error.
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }

    // Three U pictures of 32 x 24 in form 2 are requested, with checker squares.
    const Outcome r = run({"station", "--out", out, "--name", "st", "--columns", "8", "--points", "10", "--pictures",
                           "3", "--cameras", "U", "--picture-size", "32,24", "--picture-form", "2", "--checker", "0.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    QLSFileStream file;
    ASSERT_EQ(file.Open(out.c_str(), QLSFileStream::ofRead), 0);
    QLSArchiveFileReader archive(&file);
    ASSERT_EQ(archive.Read(), 0);
    // Seven entries: the three scan files, three U pictures and one calibration file.
    ASSERT_EQ(archive.GetFileCount(), 7);
    // Entry 4 is the second picture, at pan 360000000 / 3 = 120000000.
    EXPECT_STREQ(archive.GetFileName(4), "st-U120000000.q4i");
    // The file is a 64-byte form-2 header plus one byte per pixel, 64 + 768 = 832.
    EXPECT_EQ(archive.GetFileSize(4), 64 + 32 * 24);
    EXPECT_STREQ(archive.GetFileName(6), "U_Q410PS300000.cal");
}

} // namespace
