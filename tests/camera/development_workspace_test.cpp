// A run of camera pictures developed through one workspace, whose buffers hold what the picture
// before left there, gives the very files that fresh buffers give, on one thread or two.
#include "camera/camera_raw_to_jpeg.h"
#include "camera/development_workspace.h"
#include "core/qls_memory_stream.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "tools/q4sim/lib/picture_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::readText;

// Colours that change from pixel to pixel, different for every seed, so that a pixel the
// development failed to write would keep a visibly different value from an earlier picture.
platform::RgbImage busyPicture(int width, int height, int seed)
{
    platform::RgbImage picture{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    uint32_t state = 2654435761u * uint32_t(seed + 1);
    for (uint8_t& value : picture.pixels) {
        state = state * 1664525u + 1013904223u;
        value = uint8_t(state >> 24);
    }
    return picture;
}

int developInto(const std::vector<uint8_t>& raw, const std::string& path, DevelopmentWorkspace* workspace)
{
    QLSMemoryStream stream;
    stream.Write(raw.data(), int64_t(raw.size()));
    stream.SetPosition(0);
    return cameraRawToJpeg(&stream, path.c_str(), workspace);
}

TEST(DevelopmentWorkspace, ARunOfPicturesThroughOneWorkspaceGivesTheFilesOfFreshBuffers)
{
    struct Case {
        char camera;
        int width, height, headerForm;
    };
    // Sizes go up and down, so that buffers are used both larger than needed and grown; camera E
    // stores its pictures turned, and form 2 balances white and stretches contrast.
    const Case cases[] = {{'U', 320, 240, 2}, {'D', 96, 64, 1}, {'E', 160, 120, 2},
                          {'U', 480, 360, 1}, {'D', 96, 64, 2}, {'E', 480, 320, 1}};
    const testing_support::TempDir dir;
    platform::Workers two(2), one(1);
    DevelopmentWorkspace twoThreads(two), oneThread(one);
    int number = 0;
    for (const Case& c : cases) {
        q4sim::CameraModel camera;
        camera.letter = c.camera;
        const std::vector<uint8_t> raw =
            q4sim::cameraRawImage(camera, busyPicture(c.width, c.height, number), c.headerForm);
        const std::string name = std::to_string(number++);
        ASSERT_EQ(developInto(raw, dir.file(name + "-fresh.jpeg"), nullptr), 1) << name;
        ASSERT_EQ(developInto(raw, dir.file(name + "-two.jpeg"), &twoThreads), 1) << name;
        ASSERT_EQ(developInto(raw, dir.file(name + "-one.jpeg"), &oneThread), 1) << name;
        const std::string fresh = readText(dir.file(name + "-fresh.jpeg"));
        ASSERT_GT(fresh.size(), size_t(c.width) * c.height / 4) << name << ": a busy picture compresses little";
        EXPECT_TRUE(readText(dir.file(name + "-two.jpeg")) == fresh) << name << " differs on two threads";
        EXPECT_TRUE(readText(dir.file(name + "-one.jpeg")) == fresh) << name << " differs on one thread";
    }
}

} // namespace
