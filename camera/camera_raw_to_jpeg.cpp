// Header, options, development and saving of one camera raw image.
#include "camera/camera_raw_to_jpeg.h"

#include "camera/camera_codes.h"
#include "camera/camera_raw_header.h"
#include "camera/image_process.h"
#include "camera/jpeg_saver.h"
#include "core/qls_file_stream.h"
#include "core/stream_range.h"

#include <algorithm>
#include <climits>
#include <memory>

int cameraRawToJpeg(const char* rawPath, const char* imagePath)
{
    QLSFileStream stream(0);
    if (const int opened = stream.Open(rawPath, QLSFileStream::ofRead); opened < 0)
        return opened;
    return cameraRawToJpeg(&stream, imagePath);
}

int cameraRawToJpeg(QLSStream* raw, const char* imagePath, DevelopmentWorkspace* workspace)
{
    if (raw == nullptr)
        return kCameraNotSupported;
    __QLSRawImageHeader header;
    if (const int result = cameraRawReadHeader(*raw, header); result < 0)
        return result;

    WorkspaceInUse inUse(workspace);
    workspace = &inUse.get();
    // The pipeline counts in int.
    const int size = static_cast<int>(std::min<uint32_t>(header.dataSize, INT_MAX));
    unsigned char* mosaic = workspace->storedMosaic(static_cast<size_t>(size));
    if (mosaic == nullptr)
        return kImageProcessNoMemory;
    if (qlsCore::readRange(*raw, mosaic, size, {"the mosaic"}))
        return kCameraRawTruncated;

    QLSIPWindowsJpegSaver saver;
    saver.SetImageName(imagePath ? imagePath : "");
    saver.SetRGBOrder(true);
    saver.SetPictureMemory(&workspace->picture());
    __QLSImageProcessOptions options;
    cameraRawHeaderToOptions(header, options);
    const int result = imageProcess(mosaic, size, header.width, header.height, &saver, options, workspace);
    return saver.SaveResult() < 0 ? kCameraSaveFailed : result;
}

int cameraRawToJpeg(QLSStream*, QLSStream*) { return kCameraNotSupported; }
