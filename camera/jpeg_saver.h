// The processor that saves a developed camera image as a picture file, its format chosen by
// the file's extension (JPEG when it has none).
#pragma once

#include "camera/image_processor.h"
#include "platform/picture_files.h"

#include <string>

class QLSIPWindowsJpegSaver : public QLSImageProcessor {
public:
    // A folder prefix, used as given (no delimiter is added).
    void SetPhotosPath(const std::string& path) { photosPath_ = path; }
    // A file name or full path; when empty, a name unique to this saver is made up.
    void SetImageName(const std::string& name) { imageName_ = name; }
    // True when the pixels arrive as R, G, B; false (the default) for B, G, R.
    void SetRGBOrder(bool rgbOrder) { rgbOrder_ = rgbOrder; }
    // The picture is prepared for the file in picture's memory, which a run of pictures reuses
    // (by default the saver's own).
    void SetPictureMemory(platform::RgbImage* picture) { picture_ = picture != nullptr ? picture : &ownPicture_; }
    // Photos path + image name, or photos path + "img_" + this object's address in hexadecimal.
    void GetImagePath(std::string& path) const;

    // Writes the picture: 1 when written, 2 when not (the development then answers -3).
    int rgb(void* pixels, int size, int width, int height, const __QLSImageProcessOptions& options) override;
    // 0 before any save, else the last save's result from platform/picture_files.h.
    int SaveResult() const { return saveResult_; }

    const char* _classname() override;

private:
    std::string photosPath_;
    std::string imageName_;
    bool rgbOrder_ = false;
    int saveResult_ = 0;
    platform::RgbImage ownPicture_;
    platform::RgbImage* picture_ = &ownPicture_;
};
