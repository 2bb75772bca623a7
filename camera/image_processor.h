// The caller's side of a development: hooks that receive the working mosaic and the finished
// RGB image. Subclasses override what they need; the defaults let the development run on.
#pragma once

#include "camera/image_process_options.h"
#include "core/root.h"

class QLSImageProcessor : public QLSRootClass {
public:
    // The working mosaic (after any quarter turn) with its byte size and the output size.
    // 1 continues; 2 stops the development with -1; anything else stops it with 1.
    virtual int raw(void* mosaic, int size, int width, int height, const __QLSImageProcessOptions& options);
    // Not called by the development; kept for processors written against it.
    virtual int equ(void* mosaic, int size, int width, int height, const __QLSImageProcessOptions& options);
    // The finished image, 3 bytes per pixel, rows from the top; size is pixels × 3.
    // 2 makes the development answer -3.
    virtual int rgb(void* pixels, int size, int width, int height, const __QLSImageProcessOptions& options);

    const char* _classname() override;
};
