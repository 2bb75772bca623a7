// The library's exported picture name decoder.
#include "nubo/include/QrlNubo.h"
#include "station/picture_file_name.h"

QRLNUBO_EXPORT HRESULT qrlNuboDecodeFileName(const char16_t* path, QRLNUBO_DECODEDFILENAME* out)
{
    return nuboDecodePictureName(path, out);
}
