// Option controls after each point-cloud format is chosen, whatever was chosen before.
#include "app/driver/option_handlers.h"

#include <gtest/gtest.h>

namespace {

// One row per point-cloud format: the state the ignore options and picture formats must reach
// after that format is chosen.
struct Expected {
    CloudFormat format;
    bool ignoreChecked;
    bool ignoreEnabled;
    bool pngTiffEnabled;
};

// Only XYZ and XYZI check and lock the ignore options. Only Q4S, XYZ and XYZI keep PNG and TIFF
// open.
constexpr Expected expectations[] = {
    {CloudFormat::Q4S, false, true, true},      {CloudFormat::XYZ, true, false, true},
    {CloudFormat::XYZI, true, false, true},     {CloudFormat::XYZRGB, false, true, false},
    {CloudFormat::XYZIRGB, false, true, false}, {CloudFormat::LAS, false, true, false},
    {CloudFormat::PTX, false, true, false},     {CloudFormat::E57, false, true, false},
};

TEST(OptionHandlers, FormatDecidesIgnoreOptionsAndPictureFormats)
{
    // Every pair of formats is tried, 8 x 8 = 64 runs, so the result cannot depend on the format
    // chosen before.
    for (const Expected& before : expectations) {
        for (const Expected& after : expectations) {
            ConverterOptions options;
            selectCloudFormat(options, before.format);
            // Choices the user made under the previous format are overruled.
            options.imageFormat = ImageFormat::Tiff;
            // The ignore flag is set to the opposite of what the earlier format left, so the check
            // only passes if the second choice resets it.
            options.ignoreGPS = !before.ignoreChecked;
            selectCloudFormat(options, after.format);

            const std::string label = std::string(cloudFormatInfo(before.format).keyword) + " -> " +
                                      cloudFormatInfo(after.format).keyword;
            EXPECT_EQ(options.cloudFormat, after.format) << label;
            EXPECT_EQ(options.ignoreGPS, after.ignoreChecked) << label;
            EXPECT_EQ(options.ignoreTilt, after.ignoreChecked) << label;
            EXPECT_EQ(options.ignoreGPSEnabled, after.ignoreEnabled) << label;
            EXPECT_EQ(options.ignoreTiltEnabled, after.ignoreEnabled) << label;
            // Every format choice returns the picture format to JPEG, even where PNG and TIFF stay
            // enabled.
            EXPECT_EQ(options.imageFormat, ImageFormat::Jpeg) << label;
            EXPECT_TRUE(options.imageJpegEnabled) << label;
            EXPECT_EQ(options.imagePngEnabled, after.pngTiffEnabled) << label;
            EXPECT_EQ(options.imageTiffEnabled, after.pngTiffEnabled) << label;
        }
    }
}

TEST(OptionHandlers, PreviewSwitchRerunsTheMainListChange)
{
    ConverterOptions options;
    FileLists lists;
    ASSERT_EQ(lists.AddItem("/scans/one.q4r", -1), 0);
    ASSERT_TRUE(lists.selectMain(0, false).has_value());

    // Turning previews on reruns the selection change for the selected item, so the raw scan asks
    // for its preview right away.
    const MainListView on = setPreview(options, lists, true);
    EXPECT_TRUE(options.preview);
    EXPECT_EQ(on.preview.kind, PreviewKind::RawScan);
    EXPECT_EQ(on.preview.path, "/scans/one.q4r");

    const MainListView off = setPreview(options, lists, false);
    EXPECT_FALSE(options.preview);
    // Turning previews off gives a view with no preview, from the same rerun.
    EXPECT_EQ(off.preview.kind, PreviewKind::None);
}

} // namespace
