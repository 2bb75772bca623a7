// Every result code of the camera image functions in one place: header reading, development
// and saving. Success is 0 for header reading and 1 for development and saving.
#pragma once

// cameraRawReadHeader, in the order the header is checked.
constexpr int kCameraRawBadMagic = -1;           // no camera raw image (or under 4 bytes)
constexpr int kCameraRawVersionTooOld = -2;      // version below 1.0
constexpr int kCameraRawVersionTooNew = -3;      // version above 2.0
constexpr int kCameraRawNoWidth = -4;            // width 0
constexpr int kCameraRawNoHeight = -5;           // height 0
constexpr int kCameraRawSizeInvalid = -7;        // width or height negative, or width × height above 2^31 - 1
constexpr int kCameraRawDataTooSmall = -6;       // dataSize below width × height
constexpr int kCameraRawTruncated = -8;          // header cut short, or fewer than dataSize bytes follow it

// imageProcess. 1 is also the answer of a development stopped by the raw hook.
constexpr int kImageProcessDone = 1;
constexpr int kImageProcessRawStopped = -1;      // the raw hook answered 2
constexpr int kImageProcessRgbStopped = -3;      // the rgb hook answered 2
constexpr int kImageProcessBadOrientation = -99; // orientation bits 0x3 and 0xC both set
constexpr int kImageProcessBadSize = -98;        // width or height not a positive even multiple of the binning
                                                 // factor, or an RGB image of 2^31 bytes or more
constexpr int kImageProcessShortMosaic = -97;    // no mosaic, or fewer than width × height bytes
constexpr int kImageProcessNoMemory = -96;       // a working buffer could not be allocated

// cameraRawToJpeg: the codes above, the negated system error of a failed open, and these.
constexpr int kCameraNotSupported = -1;          // the stream-to-stream form
constexpr int kCameraSaveFailed = -95;           // the picture could not be encoded or written
