// Camera letter and pan position read from the end of a camera picture's file name; the library
// exports it as qrlNuboDecodeFileName and uses it itself.
#pragma once

#include "nubo/include/QrlNubo.h"

// S_OK for a known camera and a pan position in range; E_FAIL for a tail that names neither;
// E_INVALIDARG without a name or a tail. out always receives what was read ('?' and -1 otherwise).
HRESULT nuboDecodePictureName(const char16_t* path, QRLNUBO_DECODEDFILENAME* out);
