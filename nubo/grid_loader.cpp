// Grid file loading: every size read from the file is checked against the bytes the file holds
// before it is used to seek, allocate or loop.
#include "nubo/grid_loader.h"

#include "platform/byte_range.h"

#include <algorithm>
#include <cstring>

namespace {

// Reports done/total of the progress range; false when the callback asks to stop.
bool reportProgress(const NuboProgressCBDef* progress, int64_t done, int64_t total)
{
    if (progress == nullptr || progress->Callback == nullptr)
        return true;
    const int64_t scaled = (int64_t{progress->RangeEnd} - progress->RangeStart) * done;
    // Rounded down also for a range that runs backwards.
    const int64_t step = scaled >= 0 ? scaled / total : -((-scaled + total - 1) / total);
    return progress->Callback(static_cast<int32_t>(progress->RangeStart + step),
                              progress->Context) != 0;
}

bool isBlankOrControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F;
}

std::string trimmed(const char* text)
{
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && isBlankOrControl(*begin))
        ++begin;
    while (end > begin && isBlankOrControl(end[-1]))
        --end;
    return std::string(begin, end);
}

// Grid records read at a time, in whole columns: one group is decoded while the next is read.
constexpr uint64_t kGroupBytes = uint64_t{8} << 20;
// Bands of rows a group is decoded in, so that both threads decode when reading is quick.
constexpr int kDecodePartsPerGroup = 4;

// The valid points of one part of the grid: their count and bounds, added up at the end (counts,
// minima and maxima do not depend on the order the parts are added in).
struct TGridShare {
    int64_t validCount = 0;
    int32_t minimum[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int32_t maximum[3] = {-INT32_MAX, -INT32_MAX, -INT32_MAX};

    void add(const __QRLPointCoords& point)
    {
        ++validCount;
        const int32_t coords[3] = {point.x, point.y, point.z};
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = std::min(minimum[axis], coords[axis]);
            maximum[axis] = std::max(maximum[axis], coords[axis]);
        }
    }
    void addTo(TLoadedGrid& grid) const
    {
        grid.validCount += validCount;
        for (int axis = 0; axis < 3; ++axis) {
            grid.minimum[axis] = std::min(grid.minimum[axis], minimum[axis]);
            grid.maximum[axis] = std::max(grid.maximum[axis], maximum[axis]);
        }
    }
};

} // namespace

TGridLoader::~TGridLoader()
{
    Close();
}

HRESULT TGridLoader::Open(const char* path, const NuboProgressCBDef* progress)
{
    if (path == nullptr || *path == '\0')
        return E_INVALIDARG;
    Close();
    if (!reportProgress(progress, 0, 1))
        return QRLNUBO_ABORTED;
    path_ = trimmed(path);
    if (path_.empty())
        return E_INVALIDARG;
    file_ = platform::openFile(path_.c_str(), platform::Access::Read,
                               platform::Creation::OpenExisting);
    if (file_ == platform::invalidFile)
        return E_FAIL;
    HRESULT result = E_FAIL;
    try {
        result = load(progress);
    } catch (...) {
        // Nothing of a file that failed may stay open, whatever made it fail.
        Close();
        throw;
    }
    if (result != S_OK)
        Close();
    return result;
}

int32_t TGridLoader::Close()
{
    grid_.reset();
    header_.reset();
    descriptors_.clear();
    path_.clear();
    fileSize_ = 0;
    if (file_ == platform::invalidFile)
        return 1;
    platform::closeFile(file_);
    file_ = platform::invalidFile;
    return 0;
}

bool TGridLoader::IsOpen() const
{
    return file_ != platform::invalidFile;
}

int32_t TGridLoader::GetSerialNumber(char* out) const
{
    constexpr size_t kSerialField = sizeof(__QRLHeader::serialNumber);
    if (out == nullptr)
        return 0;
    std::memset(out, 0, kSerialField + 1);
    if (!IsOpen() || !header_)
        return 0;
    std::memcpy(out, header_->serialNumber, strnlen(header_->serialNumber, kSerialField));
    return 1;
}

int32_t TGridLoader::GetGPSCoordinates(double* lat, double* lon, double* alt) const
{
    for (double* output : {lat, lon, alt})
        if (output != nullptr)
            *output = 0.0;
    if (!IsOpen() || !header_)
        return 0;
    if (header_->gpsFirst == kQrlAbsent64 || header_->gpsSecond == kQrlAbsent64)
        return 0;
    // Multiplied before divided, as the positions of earlier exports were computed.
    if (lat != nullptr)
        *lat = static_cast<double>(header_->gpsFirst) * 1e-9 / 3600.0;
    if (lon != nullptr)
        *lon = static_cast<double>(header_->gpsSecond) * 1e-9 / 3600.0;
    if (alt != nullptr && header_->gpsAltitude != kQrlAbsent64)
        *alt = static_cast<double>(header_->gpsAltitude) / 1000000.0;
    return 1;
}

HRESULT TGridLoader::load(const NuboProgressCBDef* progress)
{
    const int64_t size = platform::fileSize(file_);
    if (size < 0)
        return E_FAIL;
    fileSize_ = static_cast<uint64_t>(size);

    uint8_t bytes[kQrlHeaderSize];
    if (!readExactly(bytes, sizeof bytes))
        return E_FAIL;
    __QRLHeader header;
    qrlDecodeHeader(bytes, header);
    if (!qrlTagEquals(header.startTag, kQrlStartTag) || header.formatVersion != kQrlFormatVersion ||
        !qrlTagEquals(header.endTag, kQrlEndTag))
        return E_FAIL;
    header_ = header;
    if (!reportProgress(progress, 0, 1))
        return QRLNUBO_ABORTED;

    for (int slot = 0; slot < kQrlSlotCount; ++slot) {
        if (header.descriptorOffsets[slot] != 0) {
            const HRESULT result = loadBlock(header.descriptorOffsets[slot]);
            if (result != S_OK)
                return result;
        }
        if (!reportProgress(progress, slot + 1, kQrlSlotCount))
            return QRLNUBO_ABORTED;
    }
    // A file without a normal grid is refused here, so that an open file always has a grid
    // for the exporters, the colourisation and the picture loading to work on.
    if (!grid_)
        return E_FAIL;

    const QRLLSFILE_Q4S_GINT32 tilt = {header.tilt[0], header.tilt[1], header.tilt[2]};
    tilt_.Init(&tilt);
    return S_OK;
}

HRESULT TGridLoader::loadBlock(uint64_t offset)
{
    if (!fits(offset, kQrlDescriptorSize) ||
        platform::seekFile(file_, static_cast<int64_t>(offset), platform::SeekOrigin::Begin) < 0)
        return E_FAIL;
    uint8_t bytes[kQrlDescriptorSize];
    if (!readExactly(bytes, sizeof bytes))
        return E_FAIL;
    __QRLFormatDescriptor descriptor;
    qrlDecodeDescriptor(bytes, descriptor);
    if (!qrlTagEquals(descriptor.tag, kQrlDescriptorTag) ||
        descriptor.version != kQrlDescriptorVersion || descriptor.length < kQrlDescriptorLength)
        return E_FAIL;

    const uint64_t extraOffset = offset + kQrlDescriptorSize;
    if (!fits(extraOffset, uint64_t{descriptor.extraBytes} + kQrlTagSize))
        return E_FAIL;
    if (descriptor.extraBytes != 0 &&
        platform::seekFile(file_, descriptor.extraBytes, platform::SeekOrigin::Current) < 0)
        return E_FAIL;
    char reversedTag[kQrlTagSize];
    if (!readExactly(reversedTag, sizeof reversedTag) ||
        !qrlTagEquals(reversedTag, kQrlReversedDescriptorTag))
        return E_FAIL;

    descriptors_.push_back(descriptor);
    if (descriptor.dataType != kQrlTypeCoords)
        return E_FAIL;
    return loadGrid(extraOffset + descriptor.extraBytes + kQrlTagSize);
}

HRESULT TGridLoader::loadGrid(uint64_t dataOffset)
{
    constexpr uint64_t kRecordSize = sizeof(__QRLPointCoords);
    const __QRLHeader& header = *header_;
    // A grid without points is no grid to export or colour, and its other count would only drive
    // empty reads or an allocation the file does not back.
    if (header.rows == 0 || header.columns == 0)
        return E_FAIL;
    // Both factors are 32-bit, so the count cannot overflow; the file must hold every record
    // before anything is allocated, and then each group of columns is at most the whole grid.
    const uint64_t count = uint64_t{header.rows} * header.columns;
    if (!platform::checkedArrayRange(fileSize_, dataOffset, count, kRecordSize))
        return E_FAIL;

    TLoadedGrid grid;
    grid.rows = header.rows;
    grid.columns = header.columns;
    // Every record is written by the decoding below.
    grid.points.resize(count);
    const uint64_t columnBytes = uint64_t{header.rows} * kRecordSize;
    const uint32_t groupColumns =
        static_cast<uint32_t>(std::clamp<uint64_t>(kGroupBytes / columnBytes, 1, header.columns));
    const uint32_t groups = (header.columns + groupColumns - 1) / groupColumns;
    const auto groupBytes = [&](uint32_t group) {
        return int64_t(std::min(groupColumns, header.columns - group * groupColumns) * columnBytes);
    };
    std::vector<uint8_t> buffers[2];
    for (std::vector<uint8_t>& buffer : buffers)
        buffer.resize(std::min<uint64_t>(groupColumns, header.columns) * columnBytes);
    if (!readExactly(buffers[0].data(), groupBytes(0)))
        return E_FAIL;
    std::vector<TGridShare> shares(size_t{groups} * kDecodePartsPerGroup);
    for (uint32_t group = 0; group < groups; ++group) {
        // The next group is read while this one is decoded: part 0 reads, the others decode
        // bands of rows, each with its own share of the count and bounds.
        bool nextRead = true;
        const uint8_t* bytes = buffers[group % 2].data();
        const uint32_t firstColumn = group * groupColumns;
        const uint32_t columns = std::min(groupColumns, header.columns - firstColumn);
        workers_.parallelFor(1 + kDecodePartsPerGroup, [&](int part) {
            if (part == 0) {
                if (group + 1 < groups)
                    nextRead = readExactly(buffers[(group + 1) % 2].data(), groupBytes(group + 1));
                return;
            }
            const uint32_t band = static_cast<uint32_t>(part - 1);
            const uint32_t firstRow = static_cast<uint32_t>(uint64_t{header.rows} * band / kDecodePartsPerGroup);
            const uint32_t endRow = static_cast<uint32_t>(uint64_t{header.rows} * (band + 1) / kDecodePartsPerGroup);
            TGridShare& share = shares[size_t{group} * kDecodePartsPerGroup + band];
            for (uint32_t row = firstRow; row < endRow; ++row) {
                __QRLPointCoords* out = &grid.points[uint64_t{row} * header.columns + firstColumn];
                for (uint32_t column = 0; column < columns; ++column) {
                    qrlDecodeRecord(bytes + column * columnBytes + row * kRecordSize, out[column]);
                    if (nuboIsValidPoint(out[column]))
                        share.add(out[column]);
                }
            }
        });
        if (!nextRead)
            return E_FAIL;
    }
    for (const TGridShare& share : shares)
        share.addTo(grid);
    // A second normal block replaces the grid loaded before.
    grid_ = std::move(grid);
    return S_OK;
}

bool TGridLoader::readExactly(void* buffer, int64_t count)
{
    return platform::readFile(file_, buffer, count) == count;
}

bool TGridLoader::fits(uint64_t offset, uint64_t length) const
{
    return platform::checkedByteRange(fileSize_, offset, length).has_value();
}
