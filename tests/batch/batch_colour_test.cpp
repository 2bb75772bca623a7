// LAS, PTX and coloured text of a synthetic station: each coloured point lying on a surface of
// the room carries that surface's colour, as the cameras photographed it.
#include "manager_run.h"
#include "platform/little_endian.h"
#include "support/number_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

double loadDouble(const uint8_t* field)
{
    const uint64_t bits = qlsCore::loadLE<uint64_t>(field);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct ColouredPoint {
    double x, y, z;
    int r, g, b;
};

using testing_support::numberLines;

// "x y z [i] r g b" lines; PTX adds a header of ten lines and writes absent points as zeros.
std::vector<ColouredPoint> textPoints(const std::string& text, size_t fields, size_t headerLines)
{
    std::vector<ColouredPoint> points;
    const std::vector<std::vector<double>> lines = numberLines(text);
    for (size_t i = headerLines; i < lines.size(); ++i) {
        const std::vector<double>& n = lines[i];
        if (n.size() != fields || (n[0] == 0 && n[1] == 0 && n[2] == 0))
            continue;
        points.push_back({n[0], n[1], n[2], int(n[fields - 3]), int(n[fields - 2]), int(n[fields - 1])});
    }
    return points;
}

std::vector<ColouredPoint> lasPoints(const std::string& bytes)
{
    std::vector<ColouredPoint> points;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < 227)
        return points;
    const uint32_t offset = qlsCore::loadLE<uint32_t>(data + 96);
    const uint8_t format = data[104];
    const uint16_t length = qlsCore::loadLE<uint16_t>(data + 105);
    const uint32_t count = qlsCore::loadLE<uint32_t>(data + 107);
    double scale[3], shift[3];
    for (int k = 0; k < 3; ++k) {
        scale[k] = loadDouble(data + 131 + 8 * k);
        shift[k] = loadDouble(data + 155 + 8 * k);
    }
    const size_t colourAt = format == 2 ? 20 : format == 3 ? 28 : 0;
    EXPECT_NE(colourAt, 0u) << "point format " << int(format);
    if (colourAt == 0 || offset > bytes.size() || uint64_t(count) * length > bytes.size() - offset)
        return points;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = data + offset + size_t(i) * length;
        points.push_back({qlsCore::loadLE<int32_t>(record) * scale[0] + shift[0],
                          qlsCore::loadLE<int32_t>(record + 4) * scale[1] + shift[1],
                          qlsCore::loadLE<int32_t>(record + 8) * scale[2] + shift[2],
                          qlsCore::loadLE<uint16_t>(record + colourAt) >> 8,
                          qlsCore::loadLE<uint16_t>(record + colourAt + 2) >> 8,
                          qlsCore::loadLE<uint16_t>(record + colourAt + 4) >> 8});
    }
    return points;
}

TEST(BatchColour, PointsCarryTheColourOfTheirSurface)
{
    testing_support::TempDir folder;
    q4sim::StationSettings station = batch_test::smallStation();
    // Eight pictures per camera cover every wall; points no picture shows keep a grey.
    station.pictures.perCamera = 8;
    const std::string archive = folder.file("room.q4a");
    ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), 0);

    struct Case {
        const char* keyword;
        const char* output;
        std::function<std::vector<ColouredPoint>(const std::string&)> read;
    };
    const Case cases[] = {
        {"LAS", "Station001.las", lasPoints},
        {"PTX", "Station001.ptx", [](const std::string& text) { return textPoints(text, 7, 10); }},
        {"XYZRGB", "Station001.xyz", [](const std::string& text) { return textPoints(text, 6, 0); }},
        {"XYZIRGB", "Station001.xyz", [](const std::string& text) { return textPoints(text, 7, 0); }},
    };
    for (const Case& c : cases) {
        testing_support::TempDir out;
        const batch_test::RunResult run = batch_test::runManager({archive, out.path(), c.keyword});
        ASSERT_EQ(run.exitStatus, 0) << c.keyword << "\n" << run.errors;
        const std::vector<ColouredPoint> points = c.read(batch_test::readText(out.file(c.output)));
        size_t onSurface = 0;
        size_t matching = 0;
        for (const ColouredPoint& p : points) {
            const int surface = station.scan.scene.surfaceAt(station.scan.pose.toRoom({p.x, p.y, p.z}), 0.02);
            if (surface == q4sim::kNoSurface)
                continue;
            ++onSurface;
            const q4sim::Rgb expected = station.scan.scene.colour(surface);
            matching += std::abs(p.r - expected.r) <= 12 && std::abs(p.g - expected.g) <= 12 &&
                        std::abs(p.b - expected.b) <= 12;
        }
        EXPECT_GT(onSurface, points.size() * 9 / 10) << c.keyword;
        EXPECT_GT(onSurface, 5000u) << c.keyword;
        EXPECT_GT(matching, onSurface * 9 / 10) << c.keyword << ": " << matching << " of " << onSurface;
    }
}

} // namespace
