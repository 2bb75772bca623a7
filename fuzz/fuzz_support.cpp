// The fuzz targets' input as a memory stream or a temporary file.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

std::unique_ptr<QLSMemoryStream> inputStream(const uint8_t* data, size_t size)
{
    auto stream = std::make_unique<QLSMemoryStream>(size);
    if (size > 0 && stream->Write(data, static_cast<int64_t>(size)) != static_cast<int64_t>(size))
        std::abort();  // the harness itself failed: not a finding in the code under test
    stream->Seek(QLSStream::spBegin, 0);
    return stream;
}

platform::Workers& callerOnly()
{
    static platform::Workers workers(1);
    return workers;
}

InputFile::InputFile(const uint8_t* data, size_t size, const std::string& name)
{
    if (folder_.path().empty())
        return;
    path_ = folder_.file(name);
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr)
        return;
    written_ = (size == 0 || std::fwrite(data, 1, size, file) == size);
    written_ = std::fclose(file) == 0 && written_;
}

} // namespace fuzz
