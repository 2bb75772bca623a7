// The development options of camera raw images: the record, its flag bits, its defaults and
// the options a raw image's header asks for.
#pragma once

#include "camera/camera_raw_layout.h"

#include <cstdint>

// Bits of __QLSImageProcessOptions::flags.
constexpr uint32_t ipOrientationMask = 0x0000000F;  // code 0: the finished image turned clockwise
constexpr uint32_t ipOrientationLowBits = 0x00000003;  // may not be set together with the high bits
constexpr uint32_t ipOrientationHighBits = 0x0000000C;
constexpr uint32_t ipOrientationTurnMosaic = 0x00000004;  // as the high bits: mosaic turned counter-clockwise first
constexpr uint32_t ipDefaultBits = 0x00000600;            // set by default; the pipeline ignores them
constexpr uint32_t ipBinning = 0x00003000;
constexpr uint32_t ipBinning2 = 0x00001000;
constexpr uint32_t ipBinning4 = 0x00002000;
constexpr uint32_t ipBinning8 = 0x00003000;
constexpr uint32_t ipContrast = 0x00100000;
constexpr uint32_t ipSwapRB = 0x00400000;
constexpr uint32_t ipKeepGains = 0x00800000;
constexpr uint32_t ipRawGamma = 0x02000000;
constexpr uint32_t ipAutoWhiteBalance = 0x08000000;
constexpr uint32_t ipGamma = 0x10000000;
constexpr uint32_t ipChannelGamma = 0x20000000;
constexpr uint32_t ipChannelLevels = 0x40000000;
constexpr uint32_t ipBasicOnly = 0x80000000;  // only ipGamma of the colour steps applies

constexpr int32_t ipUnityGain = 4096;  // a white-balance gain of 1.0

constexpr int ipBinningFactor(uint32_t flags) { return 1 << ((flags & ipBinning) >> 12); }

// Flags of an image whose header stores none: default bits and a mosaic turned first.
constexpr uint32_t ipHeaderDefaultFlags = ipDefaultBits | ipOrientationTurnMosaic;
// Stored flags keep all but the top five bits and the contrast bit; these are then forced on.
constexpr uint32_t ipHeaderFlagsKept = 0x07EFFFFF;
constexpr uint32_t ipHeaderFlagsForced = ipAutoWhiteBalance | ipContrast;
constexpr int32_t ipHeaderContrast = 80;

// How one image is developed. Gains use 4096 for 1.0; levels scale a channel by (1024 + level) / 1024.
struct __QLSImageProcessOptions {
    uint32_t flags;
    int32_t param1;  // carried from the header, not interpreted
    int32_t param2;
    int32_t gainR, gainG, gainB;  // written by the pipeline when it balances white
    double gammaR, gammaG, gammaB;
    double gamma;
    int32_t levelR, levelG, levelB;
    double rawGammaR, rawGammaG, rawGammaB;
    int32_t contrast;  // -255 to 255
};

void cameraProcessDefaultOptions(__QLSImageProcessOptions& options);

// The defaults, the header's parameters when not 0, and flags from the stored flags. Always 0.
int cameraRawHeaderToOptions(const __QLSRawImageHeader& header, __QLSImageProcessOptions& options);
