// Development of a 10-megapixel camera mosaic through one workspace: the pipeline alone with the
// flags of either header form (and with fresh buffers), and with JPEG encoding into memory, each
// as a ratio against copying the developed picture's bytes in memory in the same run; and the
// JPEG encoder alone.
#include "bench/bench_support.h"
#include "camera/image_process.h"
#include "platform/picture_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Keeps only the size of what it is handed, so the pipeline's own work is what is timed.
struct DevelopOnly : QLSImageProcessor {
    int64_t bytes = 0;
    int rgb(void*, int size, int, int, const __QLSImageProcessOptions&) override
    {
        bytes = size;
        return 1;
    }
};

// Encodes the developed picture as the converter's saver does (through the picture memory of
// the run's workspace), into memory instead of a file; keeps the last picture it was handed.
struct DevelopToJpeg : QLSImageProcessor {
    explicit DevelopToJpeg(platform::RgbImage& picture) : image(picture) {}
    platform::RgbImage& image;
    std::vector<uint8_t> jpeg;
    int result = 0;
    int rgb(void* pixels, int size, int width, int height, const __QLSImageProcessOptions&) override
    {
        const auto* begin = static_cast<const uint8_t*>(pixels);
        image.width = width;
        image.height = height;
        image.pixels.assign(begin, begin + size);
        jpeg.clear();
        result = platform::encodePicture(image, platform::PictureFormat::Jpeg, jpeg);
        return 1;
    }
};

// Smooth shading with fine detail, so white balance, contrast and the encoder see a picture,
// not a flat field.
std::vector<uint8_t> syntheticMosaic(int width, int height)
{
    std::vector<uint8_t> mosaic(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int shade = 40 + (x * 120) / width + (y * 60) / height;
            const int detail = ((x / 7) ^ (y / 5)) & 15;
            mosaic[size_t(y) * width + x] = uint8_t(shade + detail + (x % 2) * 20 - (y % 2) * 10);
        }
    return mosaic;
}

__QLSImageProcessOptions formOptions(uint32_t processFlags)
{
    __QLSRawImageHeader header{};
    header.processFlags = processFlags;
    __QLSImageProcessOptions options;
    cameraRawHeaderToOptions(header, options);
    return options;
}

} // namespace

int main()
{
    const int width = static_cast<int>(bench::environmentNumber("QRL_BENCH_WIDTH", 3872));
    const int height = static_cast<int>(bench::environmentNumber("QRL_BENCH_HEIGHT", 2592));
    const int runs = static_cast<int>(bench::environmentNumber("QRL_BENCH_RUNS", 3));
    const std::vector<uint8_t> mosaic = syntheticMosaic(width, height);
    const int size = int(mosaic.size());
    const double megapixels = double(width) * height / 1e6;
    // Form 1 develops with the mosaic turned and turned back; form 2's stored flags add white
    // balance and contrast.
    const __QLSImageProcessOptions form1 = formOptions(0);
    const __QLSImageProcessOptions form2 = formOptions(ipHeaderDefaultFlags);

    int result = 1;
    // The run's workspace, as the converter keeps one for a run of pictures.
    DevelopmentWorkspace workspace(bench::workers());
    DevelopOnly develop;
    DevelopToJpeg toJpeg(workspace.picture());
    const auto developWith = [&](QLSImageProcessor* processor, const __QLSImageProcessOptions* options,
                                 DevelopmentWorkspace* reused) {
        return [&, processor, options, reused] {
            // Without a workspace to reuse, one of fresh buffers on the same threads.
            DevelopmentWorkspace fresh(bench::workers());
            result = std::min(result, imageProcess(mosaic.data(), size, width, height, processor, *options,
                                                   reused != nullptr ? reused : &fresh));
        };
    };
    const auto plainWork = developWith(&develop, &form1, &workspace),
               balancedWork = developWith(&develop, &form2, &workspace),
               freshWork = developWith(&develop, &form2, nullptr), jpegWork = developWith(&toJpeg, &form2, &workspace);
    // One untimed round first: until the allocator has seen buffers of every size, each fresh
    // one costs page faults that would be charged to whichever case runs first.
    plainWork(), balancedWork(), freshWork(), jpegWork();
    const double plain = bench::bestSeconds(runs, plainWork);
    const double balanced = bench::bestSeconds(runs, balancedWork);
    const double fresh = bench::bestSeconds(runs, freshWork);
    const double withJpeg = bench::bestSeconds(runs, jpegWork);
    // The encoder alone on the developed picture: what the JPEG step cannot go below.
    std::vector<uint8_t> encoded;
    const double encodeOnly = bench::bestSeconds(runs, [&] {
        if (platform::encodePicture(toJpeg.image, platform::PictureFormat::Jpeg, encoded) != 0)
            result = -1;
    });

    const std::vector<uint8_t> developedBytes(size_t(develop.bytes), 0x5A);
    std::vector<uint8_t> copy(developedBytes.size());
    const double copying = bench::bestSeconds(runs, [&] {
        std::memcpy(copy.data(), developedBytes.data(), copy.size());
        // Read back so the copy is not dropped.
        result = std::min(result, copy[copy.size() / 2] == 0x5A ? 1 : -1);
    });

    if (result != 1 || toJpeg.result != 0) {
        std::fprintf(stderr, "development failed (%d, JPEG %d)\n", result, toJpeg.result);
        return 1;
    }
    std::printf("mosaic %d x %d (%.1f megapixels), JPEG %.1f MB (best of %d)\n", width, height, megapixels,
                toJpeg.jpeg.size() / 1e6, runs);
    std::printf("%-42s %8.3f s %8.2f MP/s   ratio %.1f\n", "develop, form 1 flags (turns only)", plain,
                megapixels / plain, plain / copying);
    std::printf("%-42s %8.3f s %8.2f MP/s   ratio %.1f\n", "develop, form 2 flags (balance, contrast)", balanced,
                megapixels / balanced, balanced / copying);
    std::printf("%-42s %8.3f s %8.2f MP/s   ratio %.1f\n", "  the same with fresh buffers per picture", fresh,
                megapixels / fresh, fresh / copying);
    std::printf("%-42s %8.3f s %8.2f MP/s   ratio %.1f\n", "develop, form 2 flags, JPEG into memory", withJpeg,
                megapixels / withJpeg, withJpeg / copying);
    std::printf("%-42s %8.3f s %8.2f MP/s   develop and JPEG / JPEG alone %.2f\n", "libjpeg-turbo encoding alone",
                encodeOnly, megapixels / encodeOnly, withJpeg / encodeOnly);
    std::printf("%-42s %8.3f s %8.2f MP/s\n", "baseline: copy of the developed bytes", copying, megapixels / copying);
    return 0;
}
