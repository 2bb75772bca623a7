// Camera picture names decoded through the library's exported decoder.
#include <gtest/gtest.h>

#include "QrlNubo.h"

namespace {

// Each case pairs an input path with the expected result and the Camera and PanPosition values
// left in the output.
struct DecodeCase {
    const char16_t* path;
    HRESULT result;
    char16_t camera;
    int32_t pan;
};

TEST(DecodeFileName, ReadsCameraAndPanFromTheNameTail)
{
    // From the cases: the tail of the stem before the last extension must be '-', a camera letter
    // (upper-cased) and a nine-character pan of at most 360000000. Leading spaces and trailing
    // non-digits of the pan are tolerated. Stems of ten characters or fewer are refused outright.
    // A bad letter or pan fails but still stores what was read.
    const DecodeCase cases[] = {
        {u"C:\\scan\\st01-u045000000.jpeg", S_OK, u'U', 45000000},
        {u"/tmp/scan/st01-D000000000.jpg", S_OK, u'D', 0},
        {u"st01-E360000000", S_OK, u'E', 360000000},  // no extension
        {u"a.b/st01-U045000000.x.jpeg", E_FAIL, u'?', -1},  // only the last extension goes
        {u"st01-X045000000.jpeg", E_FAIL, u'X', 45000000},
        {u"st01-U360000001.jpeg", E_FAIL, u'U', 360000001},
        {u"st01-U-00000001.jpeg", E_FAIL, u'U', -1},
        {u"st01-U   12abcd.jpeg", S_OK, u'U', 12},
        {u"st01-Uabcdefghi.jpeg", E_FAIL, u'U', -1},
        {u"st01_U045000000.jpeg", E_FAIL, u'?', -1},
        {u"short.jpeg", E_INVALIDARG, u'?', -1},
        {u"/dir.with.dots/-U04500000.jpeg", E_INVALIDARG, u'?', -1},  // ten characters
        {u"", E_INVALIDARG, u'?', -1},
    };
    for (const DecodeCase& c : cases) {
        // The output is primed with 'Z' and 7, so every case, refused ones included, must
        // overwrite both fields.
        QRLNUBO_DECODEDFILENAME decoded{u'Z', 7};
        // &c - cases is the index of the current case, which names the failing row.
        EXPECT_EQ(qrlNuboDecodeFileName(c.path, &decoded), c.result) << "case " << &c - cases;
        EXPECT_EQ(decoded.Camera, c.camera) << "case " << &c - cases;
        EXPECT_EQ(decoded.PanPosition, c.pan) << "case " << &c - cases;
    }
}

TEST(DecodeFileName, NullArgumentsAreRefused)
{
    EXPECT_EQ(qrlNuboDecodeFileName(u"st01-U045000000.jpeg", nullptr), E_INVALIDARG);
    QRLNUBO_DECODEDFILENAME decoded{u'U', 5};
    // Even a null path resets the output to '?' and -1 before the call is refused.
    EXPECT_EQ(qrlNuboDecodeFileName(nullptr, &decoded), E_INVALIDARG);
    EXPECT_EQ(decoded.Camera, u'?');
    EXPECT_EQ(decoded.PanPosition, -1);
}

} // namespace
