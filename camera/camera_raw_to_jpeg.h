// Developing a camera raw image into a picture file in one call.
#pragma once

#include "camera/development_workspace.h"
#include "core/qls_stream.h"

// Opens the raw image file for reading and develops it as the stream form does; a failed open
// answers its negative code.
int cameraRawToJpeg(const char* rawPath, const char* imagePath);
// Reads the header and mosaic at the stream's position, develops them with the options the
// header asks for and saves the picture to imagePath (".jpeg" appended when it has no
// extension). 1 when saved; otherwise a negative code of camera_codes.h. A run of pictures
// hands in its workspace; without one the buffers are fresh and the caller's thread develops alone.
int cameraRawToJpeg(QLSStream* raw, const char* imagePath, DevelopmentWorkspace* workspace = nullptr);
// Not supported: always -1.
int cameraRawToJpeg(QLSStream* raw, QLSStream* image);
