// Colourisation of a hand-made grid from hand-made pictures and calibration files: which pixel
// a point is sampled from, the bounds, the pan of each picture, the nine-sample cap in camera
// order, the reference picture, progress and the codes that cut the projection short.
#include "colour/colouriser.h"

#include "colour/picture_projection.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The sizes match the Width and Height of the calibration XML and the 200 x 100 pictures built
// below, so every projected pixel falls in the same grid the tests check against.
constexpr int kWidth = 200, kHeight = 100;
// Camera indices into the station's arrays; kLetters gives each index the letter used in picture
// and calibration file names.
constexpr int kU = 0, kD = 1, kE = 2;
constexpr char kLetters[] = "UDE";

// Builds the picture's file name from its camera letter and pan, the pan written as nine
// zero-padded digits: camera kU at pan 90000000 gives "st01-U090000000.jpeg".
std::string pictureName(int camera, int32_t pan)
{
    char name[32];
    std::snprintf(name, sizeof name, "st01-%c%09d.jpeg", kLetters[camera], pan);
    return name;
}

// Pictures of 200 x 100 with the principal point at their centre and no distortion; the camera
// looks along the model's x axis, its x along the model's y, its y along the model's z.
std::string calibrationXml(int camera, int32_t referencePan)
{
    // The Image and PanPos attributes name the reference picture and its pan. The matrix rows send
    // model y to camera x, model z to camera y and model x to camera z, so a point with model x >
    // 0 lies in front of the camera.
    return "<CameraCalibration Width=\"200\" Height=\"100\" Image=\"" + pictureName(camera, referencePan) +
           "\" PanPos=\"" + std::to_string(referencePan) +
           "\">\n"
           "  <InternalOpenCV fx=\"100\" fy=\"100\" cx=\"99.5\" cy=\"49.5\"/>\n"
           "  <Model2CameraMatrix><Matrix4x4 RowOrder=\"0 1 0 0  0 0 1 0  1 0 0 0  0 0 0 1\"/></Model2CameraMatrix>\n"
           "  <Model/>\n"
           "</CameraCalibration>\n";
}

// Packs one byte per channel, red lowest: (10, 20, 30) gives 10 + 20 * 256 + 30 * 65536. The
// expected averages below decode a pixel the same way, channel 0 being red.
int colourValue(int red, int green, int blue) { return red | green << 8 | blue << 16; }

// Fills every pixel with one colour, so any sample of the picture has that colour whatever pixel
// is read.
std::unique_ptr<ImageIO::TOLEImage> plainPicture(int red, int green, int blue)
{
    auto picture = ImageIO::TOLEImage::AllocPicture(false, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture->SetPixel(x, y, colourValue(red, green, blue));
    return picture;
}

// Each pixel tells where it is: red its column, green its row.
std::unique_ptr<ImageIO::TOLEImage> codedPicture()
{
    // Red is the column (0..199 fits a byte), green the row and blue a fixed 7, so a sampled
    // colour names the pixel read: red 89 and green 54 mean column 89, row 54.
    auto picture = ImageIO::TOLEImage::AllocPicture(false, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture->SetPixel(x, y, colourValue(x, y, 7));
    return picture;
}

// Collects the inputs of one colourisation: calibration files in a temporary directory, a one-row
// grid of points and a picture set per camera. colourise() then runs the job and keeps the result
// in out.
struct Station {
    void calibrate(int camera, int32_t referencePan = 0)
    {
        // Writes the XML to "<letter>.cal" and loads it. The UTF-16 path is widened byte by byte,
        // which keeps ASCII paths intact. A failed load ends calibrate() early through ASSERT and
        // leaves the load's failure on the test.
        const std::string path = dir.file(std::string(1, kLetters[camera]) + ".cal");
        std::ofstream(path) << calibrationXml(camera, referencePan);
        calibrations[camera] = std::make_unique<TQrlCalibrationFile>();
        const std::u16string path16(path.begin(), path.end());
        ASSERT_EQ(calibrations[camera]->LoadFromFile(path16.c_str(), false, false), S_OK);
    }

    uint32_t addPoint(double x, double y, double z, uint16_t intensity = 1000)
    {
        // The grid holds tenths of a millimetre: 1.988 m becomes 19880 and 1.994 m becomes 19940.
        const auto tenthsOfMillimetre = [](double metres) { return static_cast<int32_t>(std::lround(metres * 1e4)); };
        grid.points.push_back({tenthsOfMillimetre(x), tenthsOfMillimetre(y), tenthsOfMillimetre(z), intensity, 0});
        // The grid is one row wide, so a point's column is its index in out.colours. The tests
        // pass intensity 0 for a point they expect to stay uncoloured.
        grid.rows = 1;
        grid.columns = static_cast<uint32_t>(grid.points.size());
        return grid.columns - 1;
    }

    TImageRecord& addPicture(int camera, int32_t pan, std::unique_ptr<ImageIO::TOLEImage> picture,
                             const std::string& path = {})
    {
        TImageRecord& record = sets[camera].emplace_back();
        // Without an explicit path the picture lives under "/station/" with its generated name.
        // Tests that add two pictures of one camera and pan give distinct directories so their
        // paths differ.
        record.path = path.empty() ? "/station/" + pictureName(camera, pan) : path;
        record.picture = std::move(picture);
        // Focal length 100 and centre (100, 50). Projections in the tests follow this matrix:
        // model point (2, 0.2, -0.1) lands at u = 100 * 0.2 / 2 + 100 = 110 and v = 100 * (-0.1) /
        // 2 + 50 = 45.
        record.cameraMatrix = MtxLib::TGenMtx(3, 3, std::array<double, 9>{100, 0, 100, 0, 100, 50, 0, 0, 1}.data());
        return record;
    }

    // Points at a shared two-worker pool; the thread-count test swaps in its own pool and restores
    // this one before that pool is destroyed.
    platform::Workers* workers = &testing_support::twoWorkers();

    HRESULT colourise(const TImageRecord* reference = nullptr, const NuboProgressCBDef* progress = nullptr)
    {
        // Resetting out to the grid's size makes each run start from uncoloured points, so a
        // second colourise() on the same station is not coloured by the first.
        out = TColouredGrid(grid.rows, grid.columns);
        TColourisation job;
        job.grid = &grid;
        job.sets = sets;
        // A camera never calibrated passes a null calibration, and its pictures are not projected.
        for (int camera = 0; camera < kColourCameraCount; ++camera)
            job.calibrations[camera] = calibrations[camera].get();
        // With a null reference the points get plain averages and the result is 1; with a
        // reference picture the samples are equalised onto it and the result is S_OK.
        job.reference = reference;
        job.progress = progress;
        return colouriseGrid(*workers, job, out);
    }

    const TPointColour& colour(uint32_t point) const { return out.colours[point]; }

    testing_support::TempDir dir;
    std::unique_ptr<TQrlCalibrationFile> calibrations[kColourCameraCount];
    TLoadedGrid grid;
    TPictureSet sets[kColourCameraCount];
    TColouredGrid out{0, 0};
};

// The default tolerance of 0 demands the exact byte; tests that go through the lαβ round trip pass
// 1.
void expectColour(const TPointColour& colour, int red, int green, int blue, int tolerance = 0)
{
    EXPECT_TRUE(colour.coloured);
    EXPECT_NEAR(colour.red, red, tolerance);
    EXPECT_NEAR(colour.green, green, tolerance);
    EXPECT_NEAR(colour.blue, blue, tolerance);
}

TEST(Colouriser, SamplesThePixelOfThePictureTurnedHalfARound)
{
    Station station;
    station.calibrate(kU);
    station.addPicture(kU, 0, codedPicture());
    // Camera (0.2, -0.1, 2): picture position (110, 45), read at (199 - 110, 99 - 45).
    const uint32_t ahead = station.addPoint(2, 0.2, -0.1);
    // u = 199.4 rounds into the last column; u = 199.7 rounds out of the picture.
    const uint32_t lastColumn = station.addPoint(2, 1.988, 0);
    // u = 100 * 1.994 / 2 + 100 = 199.7, which rounds to 200, one past the last column; 1.988
    // gives 199.4, which rounds to 199 and is read at column 0.
    const uint32_t roundsOut = station.addPoint(2, 1.994, 0);
    // Behind the camera (negative depth), in its plane (zero depth), far to the side (u = 350) and
    // with intensity 0: none of these may be coloured.
    const uint32_t behind = station.addPoint(-2, 0.2, -0.1);
    const uint32_t inCameraPlane = station.addPoint(0, 0.2, -0.1);
    const uint32_t aside = station.addPoint(2, 5, 0);
    const uint32_t invalid = station.addPoint(2, 0.2, -0.1, 0);

    EXPECT_EQ(station.colourise(), 1);

    expectColour(station.colour(ahead), 89, 54, 7);
    expectColour(station.colour(lastColumn), 0, 49, 7);
    for (uint32_t point : {roundsOut, behind, inCameraPlane, aside, invalid})
        EXPECT_FALSE(station.colour(point).coloured) << "point " << point;
}

// Pans are in millionths of a degree, so 350000000 is 350°. The cases expect differences wrapped
// into [-180, 180): 350° - 10° = 340° becomes -20°, and exactly -180° stays -180°.
TEST(Colouriser, PanDifferenceWrapsRoundTheCircle)
{
    struct Case {
        int32_t pan, referencePan;
        double degrees;
    } cases[] = {
        {350000000, 10000000, -20}, {10000000, 350000000, 20}, {170000000, 190000000, -20},
        {45000000, 45000000, 0},    {0, 180000000, -180},     {359999999, 0, -1e-6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(colourPanDifference(c.pan, c.referencePan), c.degrees, 1e-9) << c.pan << " - " << c.referencePan;
}

// Turned by the pan difference about the model's z axis, the camera sees at its picture's
// centre the point in the direction -difference.
TEST(Colouriser, EachPictureIsProjectedAtItsPan)
{
    struct Case {
        int32_t referencePan, pan;
        double pointDegrees;
    } cases[] = {
        {0, 0, 0}, {0, 90000000, -90}, {10000000, 350000000, 20}, {190000000, 170000000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.referencePan << " " << c.pan);
        Station station;
        station.calibrate(kU, c.referencePan);
        station.addPicture(kU, c.pan, codedPicture());
        // The seen point is expected at the picture centre (100, 50), so it is read at (99, 49)
        // and its colour is (99, 49, 7). The opposite point, at the same distance behind the
        // camera, stays uncoloured.
        const double angle = c.pointDegrees * std::numbers::pi / 180;
        const uint32_t seen = station.addPoint(2 * std::cos(angle), 2 * std::sin(angle), 0);
        const uint32_t opposite = station.addPoint(-2 * std::cos(angle), -2 * std::sin(angle), 0);
        station.colourise();
        expectColour(station.colour(seen), kWidth - 1 - 100, kHeight - 1 - 50, 7);
        EXPECT_FALSE(station.colour(opposite).coloured);
    }
}

TEST(Colouriser, AveragesWithoutAReferencePicture)
{
    Station station;
    station.calibrate(kU);
    // Both pictures see the point; the channel means are truncated: (30 + 61) / 2 = 45.5 gives
    // blue 45.
    station.addPicture(kU, 0, plainPicture(10, 20, 30), "/a/" + pictureName(kU, 0));
    station.addPicture(kU, 0, plainPicture(20, 40, 61), "/b/" + pictureName(kU, 0));
    const uint32_t point = station.addPoint(2, 0, 0);
    EXPECT_EQ(station.colourise(), 1);
    expectColour(station.colour(point), 15, 30, 45);
}

// Twelve pictures see the point; picture i has red 10 i, numbered U first, then D, then E.
TEST(Colouriser, KeepsTheFirstNineSamplesInCameraOrder)
{
    Station station;
    // Reds are U: 0, 10, 20, 30; D: 40 to 70; E: 80 to 110. The nine samples kept are U's four,
    // D's four and E's first, so red = (0 + 10 + ... + 80) / 9 = 360 / 9 = 40.
    for (int camera : {kU, kD, kE}) {
        station.calibrate(camera);
        for (int i = 0; i < 4; ++i)
            station.addPicture(camera, 0, plainPicture(10 * (4 * camera + i), 100, 50),
                               "/p" + std::to_string(i) + "/" + pictureName(camera, 0));
    }
    const uint32_t point = station.addPoint(2, 0, 0);

    EXPECT_EQ(station.colourise(), 1);

    expectColour(station.colour(point), 40, 100, 50);
    // Each of the nine kept samples gives its picture weight 1/9. E's second picture comes after
    // the cap and gets weight 0.
    EXPECT_DOUBLE_EQ(station.sets[kU][0].statistics[kTotalWeight], 1.0 / 9);
    EXPECT_DOUBLE_EQ(station.sets[kE][0].statistics[kTotalWeight], 1.0 / 9);
    EXPECT_EQ(station.sets[kE][1].statistics[kTotalWeight], 0.0);
}

TEST(Colouriser, FindsTheReferencePictureByPathOrName)
{
    Station station;
    // The pictures themselves are null, because only the paths are compared here. E's record has a
    // U name in D's directory, which makes a bare name and a full path find different records.
    station.addPicture(kU, 0, nullptr, "/data/a/st01-U000000000.jpeg");
    station.addPicture(kD, 0, nullptr, "/data/b/st01-D000000000.jpeg");
    station.addPicture(kE, 0, nullptr, "/data/b/st01-U000000000.jpeg");
    const TImageRecord* u = &station.sets[kU][0];
    const TImageRecord* d = &station.sets[kD][0];
    const TImageRecord* e = &station.sets[kE][0];
    struct Case {
        const char* reference;
        // The cases expect case-insensitive matching. A bare file name finds the first record in
        // camera order with that name (u rather than e). A path with directories must equal a
        // record's whole path, so "/other/..." and "b/..." find nothing.
        const TImageRecord* found;
    } cases[] = {
        {"st01-d000000000.JPEG", d},          {"/DATA/B/st01-D000000000.jpeg", d},
        {"/other/st01-D000000000.jpeg", nullptr}, {"st01-U000000000.jpeg", u},
        {"/data/b/st01-U000000000.jpeg", e},  {"st01-E000000000.jpeg", nullptr},
        {"b/st01-D000000000.jpeg", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colourFindReferencePicture(station.sets, c.reference), c.found) << c.reference;
}

// U sees point A (along x), D turned a quarter sees point B (along -y).
struct TwoCameraStation : Station {
    // U at pan 0 sees point A at (2, 0, 0); D at a pan of 90° sees point B at (0, -2, 0), as the
    // pan test shows for the direction -90°. Each point is sampled by one picture only.
    TwoCameraStation()
    {
        calibrate(kU);
        calibrate(kD);
        addPicture(kU, 0, plainPicture(200, 60, 40));
        addPicture(kD, 90000000, plainPicture(90, 90, 90));
        pointA = addPoint(2, 0, 0);
        pointB = addPoint(0, -2, 0);
    }
    uint32_t pointA, pointB;
};

TEST(Colouriser, BringsEveryPictureToTheReferencePicture)
{
    TwoCameraStation station;
    // A is the reference picture's only sample, so the reference mean is A's colour. D's plain
    // picture has zero variance and its mean is B's colour, so B maps onto that same reference
    // mean.
    EXPECT_EQ(station.colourise(&station.sets[kU][0]), S_OK);
    // A keeps its colour (up to the lαβ round trip); B takes the reference's mean colour.
    expectColour(station.colour(station.pointA), 200, 60, 40, 1);
    expectColour(station.colour(station.pointB), 200, 60, 40, 1);

    // Without a reference, B simply keeps its picture's plain grey.
    EXPECT_EQ(station.colourise(), 1);
    expectColour(station.colour(station.pointB), 90, 90, 90);
}

struct ProgressLog {
    std::vector<int32_t> values;
    // The report with index stopAt, counted from 0, answers 0. With the default SIZE_MAX, stopAt +
    // 1 wraps to 0, and the size is at least 1 after the push, so no report ever stops.
    size_t stopAt = SIZE_MAX;  // the report answered with 0
    static int32_t report(int32_t value, void* context)
    {
        auto& log = *static_cast<ProgressLog*>(context);
        log.values.push_back(value);
        return log.values.size() == log.stopAt + 1 ? 0 : 1;
    }
};

TEST(Colouriser, ReportsProgressPerCameraAndPicture)
{
    TwoCameraStation station;
    station.addPicture(kU, 180000000, plainPicture(1, 2, 3));
    // Pictures of a camera without calibration are not projected.
    station.addPicture(kE, 0, plainPicture(1, 2, 3));
    ProgressLog log;
    // The expected values fall at 0, 333 and 666, thirds of 0..1000 for the three cameras, with
    // 166 halfway through U's third where U has two pictures. E still reports, but its
    // uncalibrated picture gets no samples.
    const NuboProgressCBDef progress{&ProgressLog::report, 0, 1000, &log};

    EXPECT_EQ(station.colourise(&station.sets[kU][0], &progress), S_OK);

    EXPECT_EQ(log.values, (std::vector<int32_t>{0, 166, 333, 333, 666, 666}));
    EXPECT_EQ(station.sets[kE][0].statistics[kTotalWeight], 0.0);
}

TEST(Colouriser, AStopOrAnUndecodableNameEndsTheProjectionOnly)
{
    struct Case {
        const char* what;
        size_t stopAt;
        const char* dPicturePath;
        bool withReference;
        HRESULT result;
    } cases[] = {
        {"stop at camera D", 2, nullptr, true, QRLNUBO_ABORTED},
        {"stop at D's picture", 3, nullptr, true, QRLNUBO_ABORTED},
        {"stop, averaging", 2, nullptr, false, 1},
        {"undecodable name", SIZE_MAX, "/station/x.jpeg", true, E_INVALIDARG},
        {"unknown camera letter", SIZE_MAX, "/station/st01-Q000000000.jpeg", true, E_FAIL},
        {"undecodable name, averaging", SIZE_MAX, "/station/x.jpeg", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoCameraStation station;
        // Only D's picture is renamed, so U's picture is projected first and gives A its sample
        // before the stop or the error.
        if (c.dPicturePath)
            station.sets[kD][0].path = c.dPicturePath;
        ProgressLog log;
        log.stopAt = c.stopAt;
        const NuboProgressCBDef progress{&ProgressLog::report, 0, 100, &log};
        EXPECT_EQ(station.colourise(c.withReference ? &station.sets[kU][0] : nullptr, &progress), c.result);
        // The samples taken before still colour their points.
        EXPECT_TRUE(station.colour(station.pointA).coloured);
        EXPECT_FALSE(station.colour(station.pointB).coloured);
    }
}

TEST(Colouriser, AStopBeforeAnySampleLeavesEveryPointUncoloured)
{
    TwoCameraStation station;
    ProgressLog log;
    // The first report answers 0, so no picture is sampled. A reference with no samples falls back
    // to averaging, and with nothing to average the result is 1.
    log.stopAt = 0;
    const NuboProgressCBDef progress{&ProgressLog::report, 0, 100, &log};
    // The reference gave no sample, so the points are averaged: none.
    EXPECT_EQ(station.colourise(&station.sets[kU][0], &progress), 1);
    EXPECT_EQ(log.values.size(), 1u);
    EXPECT_FALSE(station.colour(station.pointA).coloured);
}

// Eight U and eight D pictures round the circle see a few blocks' worth of points, most of them
// in two or three pictures: one thread and two give the same statistics and colours, bit for
// bit, with and without a reference picture.
TEST(Colouriser, OneThreadAndTwoGiveTheSameResult)
{
    Station station;
    station.calibrate(kU);
    station.calibrate(kD);
    for (int camera : {kU, kD})
        for (int i = 0; i < 8; ++i) {
            auto picture = ImageIO::TOLEImage::AllocPicture(false, kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    picture->SetPixel(x, y, colourValue((x * 7 + i * 31) & 255, (y * 5 + camera * 90) & 255, (x ^ y) & 255));
            // The pans are i * 45° for U and i * 45° + 20° for D, so neighbouring pictures overlap
            // and most points are seen two or three times.
            station.addPicture(camera, (i * 45 + camera * 20) * 1000000, std::move(picture));
        }
    // Every point's plain average, straight from the pictures in order.
    std::vector<TPictureCamera> cameras;
    std::vector<const ImageIO::TOLEImage*> pictures;
    for (int camera : {kU, kD})
        for (int i = 0; i < 8; ++i) {
            // Rebuilds each picture's projection from the same calibration, matrix and pan
            // difference against the calibrations' reference pan of 0, so the expected averages
            // are computed without colouriseGrid.
            ASSERT_TRUE(cameras.emplace_back().Set(*station.calibrations[camera], station.sets[camera][i].cameraMatrix,
                                                   colourPanDifference((i * 45 + camera * 20) * 1000000, 0)));
            pictures.push_back(station.sets[camera][i].picture.get());
        }
    const auto expectedAverage = [&](const __QRLPointCoords& point) {
        TPointColour average;
        int count = 0, sums[3] = {};
        // Pictures are visited U0..U7 then D0..D7, and sampling stops at kMaxSamplesPerPoint,
        // which mirrors the nine-sample cap in camera order.
        for (size_t k = 0; k < cameras.size() && count < TColourSamples::kMaxSamplesPerPoint; ++k) {
            int px, py;
            if (!nuboIsValidPoint(point) ||
                !cameras[k].SampledPixel(point.x * 1e-4, point.y * 1e-4, point.z * 1e-4, kWidth, kHeight, px, py))
                continue;
            // Reads the mirrored pixel, as the colouriser does, and sums the bytes; the final
            // division truncates like the colouriser's mean.
            const int colour = pictures[k]->GetPixel(kWidth - 1 - px, kHeight - 1 - py);
            for (int channel = 0; channel < 3; ++channel)
                sums[channel] += (colour >> (8 * channel)) & 255;
            ++count;
        }
        if (count > 0)
            average = {uint8_t(sums[2] / count), uint8_t(sums[1] / count), uint8_t(sums[0] / count), true};
        return average;
    };
    uint32_t state = 12345;
    // A fixed-seed linear congruential sequence makes the points the same on every run. The shift
    // drops the low, least random bits.
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    // Three full blocks plus 17 points, so the last block is only partly filled.
    while (station.grid.points.size() < 3 * TColourSamples::kPointsPerBlock + 17) {
        // Azimuth in hundredths of a degree over the full circle, elevation slope from -0.3 to
        // 0.299, and range 2 to 4.999 m. About one point in 50 gets intensity 0.
        const double azimuth = (next() % 36000) * std::numbers::pi / 18000, elevation = (int(next() % 600) - 300) * 1e-3;
        const double range = 2 + (next() % 3000) * 1e-3;
        station.addPoint(range * std::cos(azimuth), range * std::sin(azimuth), range * elevation,
                         next() % 50 == 0 ? 0 : 1000);
    }
    struct Result {
        HRESULT code;
        std::vector<TPointColour> colours;
        std::vector<double> statistics;
    };
    const auto colourise = [&](int threads, const TImageRecord* reference) {
        platform::Workers workers(threads);
        // The local pool is swapped in only for this run. The default is restored before the local
        // pool is destroyed, so no later colourise() sees a dead pointer.
        station.workers = &workers;
        Result result{station.colourise(reference), station.out.colours, {}};
        station.workers = &testing_support::twoWorkers();
        // Concatenates every record's statistics in camera and picture order, so one memcmp
        // compares them all.
        for (const TPictureSet& set : station.sets)
            for (const TImageRecord& record : set)
                result.statistics.insert(result.statistics.end(), std::begin(record.statistics),
                                         std::end(record.statistics));
        return result;
    };
    const TImageRecord* references[] = {nullptr, &station.sets[kD][3]};
    for (const TImageRecord* reference : references) {
        SCOPED_TRACE(reference ? "onto a reference" : "averages");
        const Result one = colourise(1, reference), two = colourise(2, reference);
        EXPECT_EQ(one.code, two.code);
        ASSERT_EQ(one.statistics.size(), two.statistics.size());
        // memcmp demands identical bits. Equal-within-tolerance doubles would hide a summation
        // order that depends on the thread count.
        EXPECT_EQ(std::memcmp(one.statistics.data(), two.statistics.data(), one.statistics.size() * sizeof(double)), 0);
        const auto same = [](const TPointColour& a, const TPointColour& b) {
            return a.coloured == b.coloured && a.red == b.red && a.green == b.green && a.blue == b.blue;
        };
        size_t coloured = 0, differ = 0, notTheAverage = 0;
        for (size_t i = 0; i < one.colours.size(); ++i) {
            coloured += one.colours[i].coloured;
            differ += !same(one.colours[i], two.colours[i]);
            if (!reference)
                notTheAverage += !same(one.colours[i], expectedAverage(station.grid.points[i]));
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(notTheAverage, 0u);
        // Most valid points are seen, so every block of points has work on both threads.
        EXPECT_GT(coloured, 2 * TColourSamples::kPointsPerBlock);
    }
}

} // namespace
