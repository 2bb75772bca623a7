// Fuzz target of the converter's grid file reader: a read that takes the blocks of every type it
// can read, then the conversion of the grid to text lines.
#include "core/qls_memory_stream.h"
#include "fuzz/fuzz_support.h"
#include "grid/grid_text_export.h"

namespace {

// Asks for every block, the unparsed type 30 included.
class EveryBlockReader : public QLSQrlFileReader {
public:
    using QLSQrlFileReader::QLSQrlFileReader;
    bool IsFormatManaged(int) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto grid = fuzz::inputStream(data, size);
    EveryBlockReader reader(grid.get());
    (void)reader.Read();

    grid->Seek(QLSStream::spBegin, 0);
    QLSMemoryStream text;
    (void)convertQrlFileToAscFile(fuzz::callerOnly(), grid.get(), &text);
    return 0;
}
