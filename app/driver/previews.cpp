// Turning raw scans, camera images and calibration files into preview pixels and text.
#include "app/driver/previews.h"

#include "app/driver/conversion_driver.h"
#include "app/driver/jpeg_stream.h"
#include "archive/archive_reader.h"
#include "camera/camera_raw_header.h"
#include "camera/image_process.h"
#include "camera/image_processor.h"
#include "core/qls_file_stream.h"
#include "core/qls_string_stream.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Receives the developed picture as pixels of its own.
class QLSImageProcessor_ : public QLSImageProcessor {
public:
    int rgb(void* pixels, int, int width, int height, const __QLSImageProcessOptions&) override
    {
        // The buffer is read as packed RGB, width × height × 3 bytes. It is copied so the picture
        // outlives the processor's buffer.
        const auto* source = static_cast<const uint8_t*>(pixels);
        picture.width = width;
        picture.height = height;
        picture.pixels.assign(source, source + size_t(width) * size_t(height) * 3);
        return 0;
    }

    PreviewPicture picture;
};

PreviewPicture decodeJpeg(QLSStream* stream, int64_t size)
{
    // The caller's size is checked before allocating, so a huge entry never reserves memory.
    if (size > kMaxPreviewPictureBytes)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    int64_t filled = 0;
    // Read may return fewer bytes than asked, so the loop repeats until the stream is full or a
    // read returns 0 or less. Only the bytes filled are decoded.
    while (filled < size) {
        const int64_t read = stream->Read(bytes.data() + filled, size - filled);
        if (read <= 0)
            break;
        filled += read;
    }
    PreviewPicture picture;
    if (platform::decodePicture(bytes.data(), static_cast<size_t>(filled), picture) != 0)
        return {};
    return picture;
}

PreviewPicture developRaw(platform::Workers& workers, QLSStream* stream, uint32_t binning)
{
    __QLSRawImageHeader header{};
    if (cameraRawReadHeader(*stream, header) != 0)
        return {};
    __QLSImageProcessOptions options{};
    if (cameraRawHeaderToOptions(header, options) != 0)
        return {};
    // The caller's binning bits replace the header's binning bits, and every other option flag is
    // kept.
    options.flags = (options.flags & ~ipBinning) | (binning & ipBinning);

    const int64_t samples = int64_t(header.width) * header.height;
    const int64_t remaining = stream->GetSize() - stream->GetPosition();
    // These checks come before the allocation. The size must be positive, the pixel count must fit
    // the int that imageProcess takes, and the remaining bytes must stay under the preview limit.
    if (header.width <= 0 || header.height <= 0 || samples > INT32_MAX || remaining <= 0 ||
        remaining > kMaxPreviewPictureBytes)
        return {};
    std::vector<uint8_t> mosaic(static_cast<size_t>(remaining));
    // The mosaic needs at least one byte per pixel. A 4000 × 3000 image needs 12,000,000 bytes,
    // and a short read gives an empty picture.
    if (stream->Read(mosaic.data(), remaining) < remaining || remaining < samples)
        return {};

    QLSImageProcessor_ processor;
    DevelopmentWorkspace workspace(workers);
    if (imageProcess(mosaic.data(), static_cast<int>(samples), header.width, header.height, &processor, options,
                     &workspace) < 0)
        return {};
    return std::move(processor.picture);
}

} // namespace

bool QLSQ4RPreviewObserver_::Progress(QLSRawFileReader::__QLSReadingPhase phase, int, int)
{
    // The header phase resets the counter, so each read counts its columns from zero.
    if (phase == QLSRawFileReader::rpHeader)
        counter_ = 0;
    if (phase == QLSRawFileReader::rpColumn) {
        // Events are processed at columns 0, 8192, 16384 and so on. A false return after a stop
        // request cancels the read.
        if (counter_ % kEventsEveryColumns == 0)
            progress_.processPendingEvents();
        ++counter_;
    }
    return !progress_.stopRequested();
}

PreviewPicture rawScanPreview(platform::Workers& workers, QLSStream* stream, QLSRawFileReaderObserver* observer)
{
    QLSRawFileReader reader(workers, stream);
    reader.SetFlags(kRawPreviewFlags);
    reader.gammaExponent = kRawPreviewGamma;
    reader.observer = observer;
    __QLSRawFilePreview preview{};
    if (reader.ReadPreview(preview) != 0 || preview.pixels == nullptr)
        return {};
    // The unique_ptr takes the preview buffer and frees it with delete[] on every return path
    // below.
    std::unique_ptr<uint8_t[]> grey(preview.pixels);
    PreviewPicture picture;
    picture.width = static_cast<int>(preview.width);
    picture.height = static_cast<int>(preview.height);
    const size_t count = size_t(preview.width) * preview.height;
    picture.pixels.resize(count * 3);
    for (size_t i = 0; i < count; ++i)
        std::memset(&picture.pixels[i * 3], grey[i], 3);
    return picture;
}

PreviewPicture cameraImagePreview(platform::Workers& workers, QLSStream* stream, uint32_t binning)
{
    // The stream is rewound so that the size check and the JPEG test start from its first byte.
    stream->SetPosition(0);
    const int64_t size = stream->GetSize();
    if (size <= 0)
        return {};
    if (isJpegStream(stream))
        return decodeJpeg(stream, size);
    return developRaw(workers, stream, binning);
}

std::string calibrationText(QLSStream* stream)
{
    stream->SetPosition(0);
    QLSStringStream text;
    stream->CopyTo(&text);
    const qlsCore::QLSString& content = text.GetContent();
    // The length is passed along so that NUL bytes in the content are kept.
    return std::string(content.getCString(), content.GetLength());
}

bool withFileStream(const std::string& path, const std::function<void(QLSStream*)>& use)
{
    QLSFileStream file;
    if (file.Open(path.c_str(), kSourceOpenMode) < 0)
        return false;
    use(&file);
    return true;
}

bool withArchiveEntry(const std::string& archivePath, int entryIndex, const std::function<void(QLSStream*)>& use)
{
    // entry is declared outside the lambda so the outer result can tell whether an entry was
    // found.
    QLSStream* entry = nullptr;
    return withFileStream(archivePath, [&](QLSStream* file) {
               QLSArchiveFileReader archive(file);
               // A negative Read result counts as failure, and the index must lie within the entry
               // count.
               if (archive.Read() >= 0 && entryIndex >= 0 && entryIndex < archive.GetFileCount())
                   entry = archive.GetStream(entryIndex);
               // use runs while the archive reader and the file are still alive, so the entry
               // stream must not be kept after it returns.
               if (entry != nullptr)
                   use(entry);
           }) &&
           entry != nullptr;
}
