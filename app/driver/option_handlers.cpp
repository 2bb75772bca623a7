// Option effects of the point-cloud formats: text lists drop GPS and tilt, and library-made
// outputs take their pictures as JPEG only.
#include "app/driver/option_handlers.h"

#include <algorithm>

CloudFormatEffects cloudFormatEffects(CloudFormat format)
{
    switch (format) {
    case CloudFormat::Q4S:
        return {false, true, true};
    case CloudFormat::XYZ:
    case CloudFormat::XYZI:
        return {true, false, true};
    case CloudFormat::XYZRGB:
    case CloudFormat::XYZIRGB:
    case CloudFormat::LAS:
    case CloudFormat::LAZ:
    case CloudFormat::PTX:
    case CloudFormat::E57:
        break;
    }
    return {false, true, false};
}

void selectCloudFormat(ConverterOptions& options, CloudFormat format)
{
    const CloudFormatEffects effects = cloudFormatEffects(format);
    options.cloudFormat = format;
    options.ignoreGPS = effects.ignoreOptionsChecked;
    options.ignoreTilt = effects.ignoreOptionsChecked;
    options.ignoreGPSEnabled = effects.ignoreOptionsEnabled;
    options.ignoreTiltEnabled = effects.ignoreOptionsEnabled;
    options.imageFormat = ImageFormat::Jpeg;
    options.imageJpegEnabled = true;
    options.imagePngEnabled = effects.otherImageFormatsEnabled;
    options.imageTiffEnabled = effects.otherImageFormatsEnabled;
}

void selectCloudFormats(ConverterOptions& options, std::vector<CloudFormat> formats)
{
    auto leading = std::find(formats.begin(), formats.end(), options.cloudFormat);
    if (leading == formats.end() || isTextFormat(*leading))
        leading = std::find_if_not(formats.begin(), formats.end(), isTextFormat);
    if (leading != formats.end())
        std::rotate(formats.begin(), leading, leading + 1);
    if (formats.front() != options.cloudFormat)
        selectCloudFormat(options, formats.front());
    options.moreCloudFormats.assign(formats.begin() + 1, formats.end());
}

std::vector<CloudFormat> requestedCloudFormats(const ConverterOptions& options)
{
    std::vector<CloudFormat> formats{options.cloudFormat};
    for (CloudFormat format : options.moreCloudFormats)
        if (std::find(formats.begin(), formats.end(), format) == formats.end())
            formats.push_back(format);
    return formats;
}

MainListView setPreview(ConverterOptions& options, FileLists& lists, bool previewOn)
{
    options.preview = previewOn;
    return lists.mainSelectionChanged(previewOn);
}
