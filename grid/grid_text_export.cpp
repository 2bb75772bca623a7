// Grid file to text point list, each line byte for byte as "%0.3f,%0.3f,%0.3f,%i\r\n" prints it,
// formatted without printf or the process locale; the file form formats batches of records in
// blocks on the operation's threads.
#include "grid/grid_text_export.h"

#include "core/qls_file_stream.h"
#include "platform/number_text.h"
#include "platform/ordered_blocks.h"

#include <new>

namespace {

constexpr int kCoordinateDecimals = 3;
constexpr uint64_t kDestinationBufferSize = 65536;
// Records kept before their lines are written, and formatted per block.
constexpr size_t kBatchRecords = 65536;
constexpr size_t kBlockRecords = 8192;

// Appends after a separator; null once anything did not fit.
char* appendFixed(char* at, char* end, double value)
{
    return at == nullptr ? nullptr : platform::formatFixed(at, end, value, kCoordinateDecimals);
}

char* appendChar(char* at, char* end, char c)
{
    if (at == nullptr || at == end)
        return nullptr;
    *at = c;
    return at + 1;
}

bool isListed(const __QRLPointCoords& record)
{
    return record.intensity != kQrlIntensityNone && record.x != kQrlNoPoint && record.y != kQrlNoPoint &&
           record.z != kQrlNoPoint;
}

// The line of one record into [begin, end); its end, or null when it did not fit (coordinates of
// at most 11 characters each cannot outgrow a line buffer).
char* formatLine(char* begin, char* end, const __QRLPointCoords& record)
{
    char* at = appendFixed(begin, end, record.x / kQrlCoordinateUnitsPerMetre);
    at = appendFixed(appendChar(at, end, ','), end, record.y / kQrlCoordinateUnitsPerMetre);
    at = appendFixed(appendChar(at, end, ','), end, record.z / kQrlCoordinateUnitsPerMetre);
    at = appendChar(at, end, ',');
    at = at == nullptr ? nullptr : platform::formatInteger(at, end, record.intensity);
    return appendChar(appendChar(at, end, '\r'), end, '\n');
}

} // namespace

bool QLSQrlFileToAscii::OnPointRead0(int, int, const __QRLPointCoords& record)
{
    if (!isListed(record))
        return true;
    const char* end = formatLine(line_, line_ + kLineBufferSize, record);
    return end != nullptr && OnString(line_, int(end - line_));
}

QLSQrlFileSaveAscii::QLSQrlFileSaveAscii(platform::Workers& workers, QLSStream* source, QLSStream* destination)
    : QLSQrlFileToAscii(source), destination_(destination), blockWriter_(workers)
{
}

bool QLSQrlFileSaveAscii::OnPointRead0(int, int, const __QRLPointCoords& record)
{
    if (!isListed(record))
        return true;
    try {
        if (batch_.empty())
            batch_.reserve(kBatchRecords);
        batch_.push_back(record);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    return batch_.size() < kBatchRecords || writeBatch();
}

bool QLSQrlFileSaveAscii::OnString(const char* text, int length) { return destination_->Write(text, length) == length; }

bool QLSQrlFileSaveAscii::OnReadEnd() { return writeBatch() && destination_->Sync() >= 0; }

bool QLSQrlFileSaveAscii::writeBatch()
{
    try {
        failed_ = failed_ || blockWriter_.writeLines<__QRLPointCoords>(
                                 batch_, kBlockRecords, kLineBufferSize,
                                 [](const __QRLPointCoords& record, char* begin, char* end) {
                                     return formatLine(begin, end, record);
                                 },
                                 [this](const platform::TextBlock& text) {
                                     return destination_->Write(text.data(), int64_t(text.size())) ==
                                            int64_t(text.size());
                                 }) != platform::BlocksEnd::written;
    } catch (const std::bad_alloc&) {
        failed_ = true;
    }
    batch_.clear();
    return !failed_;
}

int convertQrlFileToAscFile(platform::Workers& workers, QLSStream* source, QLSStream* destination,
                            std::optional<qlsCore::RangeFailure>* readFailure)
{
    QLSQrlFileSaveAscii reader(workers, source, destination);
    const int result = reader.Read();
    if (readFailure != nullptr)
        *readFailure = reader.ReadFailure();
    // A refused line leaves a hole in the list: the whole conversion failed.
    return result >= 0 && (destination->WriteError() != 0 || reader.failed()) ? kQrlAscWriteFailed : result;
}

int convertQrlFileToAscFile(platform::Workers& workers, const char* sourcePath, const char* destinationPath)
{
    QLSFileStream source;
    if (source.Open(sourcePath, QLSFileStream::ofRead) != 0)
        return kQrlAscSourceNotOpened;
    QLSFileStream destination(kDestinationBufferSize);
    if (destination.Open(destinationPath, QLSFileStream::ofCreateNew | QLSFileStream::ofWrite) != 0)
        return kQrlAscDestinationNotCreated;
    int result = convertQrlFileToAscFile(workers, &source, &destination);
    if (destination.Close() != 0 && result >= 0)
        result = kQrlAscWriteFailed;
    // The file was made by this call, so a failed one goes entirely.
    if (result < 0)
        QLSFileStream::remove(destinationPath);
    return result;
}
