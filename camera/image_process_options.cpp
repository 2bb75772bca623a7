// Default development options and those a camera raw image's header asks for.
#include "camera/image_process_options.h"

void cameraProcessDefaultOptions(__QLSImageProcessOptions& options)
{
    // Every field is zeroed first, then the non-zero defaults are set.
    options = {};
    options.flags = ipDefaultBits;
    options.gammaR = options.gammaG = options.gammaB = 1.0;
    options.gamma = 1.0;
    options.rawGammaR = options.rawGammaG = options.rawGammaB = 0.0;
}

int cameraRawHeaderToOptions(const __QLSRawImageHeader& header, __QLSImageProcessOptions& options)
{
    cameraProcessDefaultOptions(options);
    if (header.param1 != 0)
        options.param1 = header.param1;
    if (header.param2 != 0)
        options.param2 = header.param2;
    if (header.processFlags != 0) {
        // Stored flags replace the defaults entirely: the kept bits, plus automatic white balance
        // and contrast at strength 80. A header with no stored flags gets the default bits and a
        // mosaic turned first.
        options.flags = (header.processFlags & ipHeaderFlagsKept) | ipHeaderFlagsForced;
        options.contrast = ipHeaderContrast;
    } else {
        options.flags = ipHeaderDefaultFlags;
    }
    return 0;
}
