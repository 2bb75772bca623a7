// Development of an 8-bit GRBG mosaic into an RGB image handed to a processor's hooks.
#pragma once

#include "camera/development_workspace.h"
#include "camera/image_process_options.h"
#include "camera/image_processor.h"

// 1 when finished or stopped by the raw hook; otherwise a negative code of camera_codes.h.
// Width and height must be positive, even and multiples of the binning factor, and size at
// least width × height. Without a processor nothing is done and the answer is 1. The buffers
// and threads are workspace's, which a run of pictures keeps; without one the buffers are fresh
// and the caller's thread develops alone.
int imageProcess(const void* mosaic, int size, int width, int height, QLSImageProcessor* processor,
                 const __QLSImageProcessOptions& options, DevelopmentWorkspace* workspace = nullptr);
