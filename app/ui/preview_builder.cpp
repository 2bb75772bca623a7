// Turning raw scans, camera images and calibration files into what the preview views show.
#include "app/ui/preview_builder.h"

#include "app/driver/jpeg_stream.h"
#include "camera/camera_raw_header.h"
#include "camera/image_process.h"
#include "camera/image_processor.h"
#include "core/qls_string_stream.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kCopyBlock = 4096;

// Receives the developed picture as a QImage of its own.
class QLSImageProcessor_ : public QLSImageProcessor {
public:
    int rgb(void* pixels, int, int width, int height, const __QLSImageProcessOptions&) override
    {
        image = QImage(width, height, QImage::Format_RGB888);
        if (image.isNull())
            return 0;
        const auto* source = static_cast<const uchar*>(pixels);
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), source + rowBytes * static_cast<size_t>(y), rowBytes);
        return 0;
    }

    QImage image;
};

QImage decodeJpeg(QLSStream* stream, int64_t size)
{
    if (size > kMaxPreviewPictureBytes)
        return {};
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size));
    char block[kCopyBlock];
    while (bytes.size() < size) {
        const int64_t read = stream->Read(block, kCopyBlock);
        if (read <= 0)
            break;
        bytes.append(block, static_cast<qsizetype>(read));
    }
    return QImage::fromData(bytes, "JPEG");
}

QImage developRaw(QLSStream* stream)
{
    __QLSRawImageHeader header{};
    if (cameraRawReadHeader(*stream, header) != 0)
        return {};
    __QLSImageProcessOptions options{};
    if (cameraRawHeaderToOptions(header, options) != 0)
        return {};
    options.flags |= ipBinning4;

    const int64_t samples = int64_t(header.width) * header.height;
    const int64_t remaining = stream->GetSize() - stream->GetPosition();
    if (header.width <= 0 || header.height <= 0 || samples > INT32_MAX || remaining <= 0 ||
        remaining > kMaxPreviewPictureBytes)
        return {};
    std::vector<uint8_t> mosaic(static_cast<size_t>(remaining));
    if (stream->Read(mosaic.data(), remaining) < remaining || remaining < samples)
        return {};

    QLSImageProcessor_ processor;
    if (imageProcess(mosaic.data(), static_cast<int>(samples), header.width, header.height, &processor, options) < 0)
        return {};
    return processor.image;
}

} // namespace

bool QLSQ4RPreviewObserver_::Progress(QLSRawFileReader::__QLSReadingPhase phase, int, int)
{
    if (phase == QLSRawFileReader::rpHeader)
        counter_ = 0;
    if (phase == QLSRawFileReader::rpColumn) {
        if (counter_ % kEventsEveryColumns == 0)
            progress_.processPendingEvents();
        ++counter_;
    }
    return !progress_.stopRequested();
}

QImage rawScanPreview(QLSStream* stream, QLSRawFileReaderObserver* observer)
{
    QLSRawFileReader reader(stream);
    reader.SetFlags(kRawPreviewFlags);
    reader.gammaExponent = kRawPreviewGamma;
    reader.observer = observer;
    __QLSRawFilePreview preview{};
    if (reader.ReadPreview(preview) != 0 || preview.pixels == nullptr)
        return {};
    std::unique_ptr<uint8_t[]> pixels(preview.pixels);
    QImage image(static_cast<int>(preview.width), static_cast<int>(preview.height), QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    for (uint32_t y = 0; y < preview.height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)), pixels.get() + size_t(y) * preview.width, preview.width);
    return image;
}

QImage cameraImagePreview(QLSStream* stream)
{
    stream->SetPosition(0);
    const int64_t size = stream->GetSize();
    if (size <= 0)
        return {};
    if (isJpegStream(stream))
        return decodeJpeg(stream, size);
    return developRaw(stream);
}

QString calibrationText(QLSStream* stream)
{
    stream->SetPosition(0);
    QLSStringStream text;
    stream->CopyTo(&text);
    const qlsCore::QLSString& content = text.GetContent();
    return QString::fromLocal8Bit(content.getCString(), content.GetLength());
}
