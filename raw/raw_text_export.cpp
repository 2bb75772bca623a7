// Raw scan to text point list. Lines are formatted with the platform's number text, which gives
// the bytes of "%0.6f" and "%li" without printf's per-call cost or its dependence on the locale;
// the file form formats batches of measures in blocks on the operation's threads.
#include "raw/raw_text_export.h"

#include "core/qls_file_stream.h"
#include "platform/number_text.h"
#include "platform/ordered_blocks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

constexpr int kFixedDecimals = 6;
constexpr uint64_t kDestinationBufferSize = 65536;
// Measures formatted per block: a few hundred kilobytes of text.
constexpr size_t kBlockMeasures = 8192;

// Appends to a fixed buffer; after anything failed to fit, later appends do nothing and the
// line counts as not built.
class LineBuilder {
public:
    LineBuilder(char* begin, char* end) : at_(begin), end_(end) {}

    void fixed(double value)
    {
        if (at_ != nullptr)
            at_ = platform::formatFixed(at_, end_, value, kFixedDecimals);
    }
    // "%li" of the value rounded down. The C conversion is undefined for NaN and outside the
    // range of long, so those print 0 and the nearest limit.
    void integerPart(double value)
    {
        long integer = 0;
        if (value >= 0x1p63)
            integer = LONG_MAX;
        else if (value < -0x1p63)
            integer = LONG_MIN;
        else if (!std::isnan(value))
            integer = long(std::floor(value));
        if (at_ != nullptr)
            at_ = platform::formatInteger(at_, end_, integer);
    }
    void text(const char* text, int length)
    {
        if (at_ == nullptr || end_ - at_ < length) {
            at_ = nullptr;
            return;
        }
        at_ = std::copy(text, text + length, at_);
    }
    // The end of the line, or null when it did not fit.
    char* end() const { return at_; }

private:
    char* at_;
    char* end_;
};

// The line of one measure in the format lineFlags choose, into [begin, end); its end, or null
// when it did not fit (only values near the limits of a double could outgrow a line buffer).
char* formatLine(char* begin, char* end, uint32_t lineFlags, const QLSRawFileReader::__QLSConvertedPoint& converted)
{
    LineBuilder line(begin, end);
    line.fixed(converted.x);
    line.text(",", 1);
    line.fixed(converted.y);
    line.text(",", 1);
    line.fixed(converted.z);
    if (!(lineFlags & kRawAscCoordinatesOnly)) {
        line.text(",", 1);
        if (lineFlags & kRawAscIntegerIntensity)
            line.integerPart(converted.intensity);
        else
            line.fixed(converted.intensity);
    }
    line.text("\r\n", 2);
    return line.end();
}

} // namespace

const char* QLSRawFileToAscii::_classname() { return "QLSRawFileToAscii"; }

bool QLSRawFileToAscii::OnMeasure(const __QLSRawFileDescriptor&, const __QLSRawFileColumnHeader&, uint32_t flags,
                                  const __QLSRawFilePoint&, const __QLSConvertedPoint& converted)
{
    if (flags != 0)
        return false;
    const char* end = formatLine(line_, line_ + kLineBufferSize, GetFlags(), Placed(converted));
    return end != nullptr && OnString(line_, int(end - line_));
}

QLSRawFileReader::__QLSConvertedPoint QLSRawFileToAscii::Placed(const __QLSConvertedPoint& converted) const
{
    if (!levelling_)
        return converted;
    const double(&m)[3][3] = levelling_->m;
    __QLSConvertedPoint placed = converted;
    placed.x = m[0][0] * converted.x + m[0][1] * converted.y + m[0][2] * converted.z;
    placed.y = m[1][0] * converted.x + m[1][1] * converted.y + m[1][2] * converted.z;
    placed.z = m[2][0] * converted.x + m[2][1] * converted.y + m[2][2] * converted.z;
    if (const auto& shift = levelling_->shift) {
        placed.x += (*shift)[0];
        placed.y += (*shift)[1];
        placed.z += (*shift)[2];
    }
    return placed;
}

QLSRawFileSaveAscii::QLSRawFileSaveAscii(platform::Workers& workers, QLSStream* source, QLSStream* destination)
    : QLSRawFileToAscii(workers, source), destination_(destination), blockWriter_(workers)
{
}

const char* QLSRawFileSaveAscii::_classname() { return "QLSRawFileSaveAscii"; }

bool QLSRawFileSaveAscii::OnMeasure(const __QLSRawFileDescriptor&, const __QLSRawFileColumnHeader&, uint32_t flags,
                                    const __QLSRawFilePoint&, const __QLSConvertedPoint& converted)
{
    if (flags != 0)
        return false;
    try {
        if (batch_.empty())
            batch_.reserve(kBatchMeasures);
        batch_.push_back(Placed(converted));
    } catch (const std::bad_alloc&) {
        StopRead(kRawReadOutputFailed);
        return false;
    }
    return batch_.size() < kBatchMeasures || writeBatch();
}

bool QLSRawFileSaveAscii::OnReadEnd(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&)
{
    if (writeBatch() && destination_->Sync() >= 0)
        return true;
    StopRead(kRawReadOutputFailed);
    return false;
}

bool QLSRawFileSaveAscii::writeBatch()
{
    const uint32_t lineFlags = GetFlags();
    platform::BlocksEnd end = platform::BlocksEnd::writeFailed;
    try {
        end = blockWriter_.writeLines<__QLSConvertedPoint>(
            batch_, kBlockMeasures, kLineBufferSize,
            [lineFlags](const __QLSConvertedPoint& converted, char* begin, char* lineEnd) {
                return formatLine(begin, lineEnd, lineFlags, converted);
            },
            [this](const platform::TextBlock& text) {
                return destination_->Write(text.data(), int64_t(text.size())) == int64_t(text.size());
            });
    } catch (const std::bad_alloc&) {
    }
    batch_.clear();
    if (end == platform::BlocksEnd::written)
        return true;
    StopRead(kRawReadOutputFailed);
    return false;
}

bool QLSRawFileSaveAscii::OnString(const char* text, int length)
{
    if (destination_->Write(text, length) == length)
        return true;
    StopRead(kRawReadOutputFailed);
    return false;
}

int convertRawFileToAscFile(platform::Workers& workers, QLSStream* source, QLSStream* destination, unsigned flags, double gamma,
                            QLSRawFileReaderObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, const RawLevelling* levelling)
{
    QLSRawFileSaveAscii converter(workers, source, destination);
    rawApplyConverterSettings(converter, flags, gamma, observer, verticalAngleCorrection, pulseWidthOverride);
    if (levelling != nullptr)
        converter.SetLevelling(*levelling);
    return converter.Read(false);
}

int convertRawFileToAscFile(platform::Workers& workers, const char* sourcePath, const char* destinationPath, unsigned flags, double gamma,
                            QLSRawFileReaderObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride)
{
    QLSFileStream source;
    if (source.Open(sourcePath, QLSFileStream::ofRead) != 0)
        return kRawAscSourceNotOpened;
    QLSFileStream destination(kDestinationBufferSize);
    if (destination.Open(destinationPath, QLSFileStream::ofCreateNew | QLSFileStream::ofWrite) != 0)
        return kRawAscDestinationNotCreated;
    int result = convertRawFileToAscFile(workers, &source, &destination, flags, gamma, observer, verticalAngleCorrection,
                                         pulseWidthOverride);
    if (destination.Close() != 0 && result >= 0)
        result = kRawReadOutputFailed;
    // The file was made by this call, so a failed one goes entirely.
    if (result < 0)
        QLSFileStream::remove(destinationPath);
    return result;
}
