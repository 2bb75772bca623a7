// Fuzz target of the raw scan reader: a full read with the flags the input starts with, as text
// lines (which must hold only finite numbers), as a grid, as a preview, or of the header only.
// Input: reader flags (4 bytes, little-endian), a choice byte (low two bits: the read; the rest:
// a gamma of choice / 40 when not 0), then the raw scan.
#include "core/qls_memory_stream.h"
#include "fuzz/fuzz_support.h"
#include "grid/raw_to_grid.h"
#include "raw/pulse_width.h"
#include "raw/raw_text_export.h"

#include <cstdlib>
#include <string>

namespace {

constexpr size_t kPrefixSize = 5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kPrefixSize)
        return 0;
    const uint32_t flags = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24;
    const int read = data[4] & 3;
    const double gamma = (data[4] >> 2) / 40.0;
    auto scan = fuzz::inputStream(data + kPrefixSize, size - kPrefixSize);
    // The pulse-width function is process-wide; every input starts without one, as a fresh run.
    psPulseWidthResetParameters();

    if (read == 0) {
        QLSMemoryStream text;
        (void)convertRawFileToAscFile(fuzz::callerOnly(), scan.get(), &text, flags, gamma, nullptr, 0, nullptr);
        // A measure without finite coordinates is an invalid point, never a line.
        std::string lines(static_cast<size_t>(text.GetSize()), '\0');
        text.Seek(QLSStream::spBegin, 0);
        text.Read(lines.data(), static_cast<int64_t>(lines.size()));
        if (lines.find("nan") != std::string::npos || lines.find("inf") != std::string::npos)
            std::abort();
    } else if (read == 1) {
        QLSMemoryStream grid;
        // Bits 0x1 and 0x10 mean nothing to a grid read, so they choose the grid's options.
        const unsigned options = flags & (kRawToGridRawRecords | kRawToGridInterpolate);
        (void)convertRawFileToQrlFile(fuzz::callerOnly(), scan.get(), &grid, flags, options, gamma, nullptr, 0, nullptr, nullptr);
    } else {
        QLSRawFileReader reader(fuzz::callerOnly(), scan.get());
        reader.SetFlags(flags);
        if (read == 2) {
            __QLSRawFilePreview preview;
            (void)reader.ReadPreview(preview);
            delete[] preview.pixels;
        } else {
            (void)reader.Read(true);
        }
    }
    return 0;
}
