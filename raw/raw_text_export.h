// Text point lists from raw scans: one CR LF line per valid measure with X, Y, Z in metres and,
// unless the flags say otherwise, the intensity.
#pragma once

#include "platform/ordered_blocks.h"
#include "raw/raw_file_reader.h"

#include <array>
#include <optional>
#include <vector>

// Line formats, chosen by these reader flags (neither: "%0.6f,%0.6f,%0.6f,%0.6f\r\n").
constexpr uint32_t kRawAscCoordinatesOnly = 0x20000000;   // "%0.6f,%0.6f,%0.6f\r\n"
constexpr uint32_t kRawAscIntegerIntensity = 0x80000000;  // "%0.6f,%0.6f,%0.6f,%li\r\n", intensity rounded down

// Results of the path form of convertRawFileToAscFile besides the reader's.
constexpr int kRawAscSourceNotOpened = -10001;
constexpr int kRawAscDestinationNotCreated = -10002;

// A rotation applied to every point before its line is made: the levelling of a tilted scan;
// with a shift, a rigid motion that also puts the station into a campaign's frame.
struct RawLevelling {
    double m[3][3];
    std::optional<std::array<double, 3>> shift;  // added after the rotation
};

// A reader that formats every valid measure into a line and hands it to OnString.
class QLSRawFileToAscii : public QLSRawFileReader {
public:
    static constexpr int kLineBufferSize = 1024;

    using QLSRawFileReader::QLSRawFileReader;

    const char* _classname() override;
    bool OnMeasure(const __QLSRawFileDescriptor& descriptor, const __QLSRawFileColumnHeader& header,
                   uint32_t flags, const __QLSRawFilePoint& point, const __QLSConvertedPoint& converted) override;
    // One finished line with its CR LF (not terminated). A writer that fails calls StopRead.
    virtual bool OnString(const char* text, int length) = 0;
    // Points are written turned by the rotation from now on.
    void SetLevelling(const RawLevelling& levelling) { levelling_ = levelling; }

protected:
    // The point as its line gives it: levelled when a levelling was set.
    __QLSConvertedPoint Placed(const __QLSConvertedPoint& converted) const;

private:
    char line_[kLineBufferSize];
    std::optional<RawLevelling> levelling_;
};

// Writes the lines to a destination stream (not owned) and syncs it at the end of the read. The
// measures are kept in batches whose lines are formatted in blocks on the operation's threads and
// written in order: the same bytes as line after line.
class QLSRawFileSaveAscii : public QLSRawFileToAscii {
public:
    // Measures kept before their lines are written: a refused write stops the read within a batch.
    static constexpr size_t kBatchMeasures = 65536;

    QLSRawFileSaveAscii(platform::Workers& workers, QLSStream* source, QLSStream* destination);

    const char* _classname() override;
    bool OnMeasure(const __QLSRawFileDescriptor& descriptor, const __QLSRawFileColumnHeader& header,
                   uint32_t flags, const __QLSRawFilePoint& point, const __QLSConvertedPoint& converted) override;
    bool OnReadEnd(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes) override;
    // True when every byte of the line was taken; otherwise the read stops with kRawReadOutputFailed.
    bool OnString(const char* text, int length) override;

private:
    // Formats and writes the kept measures; a refused byte stops the read with kRawReadOutputFailed.
    bool writeBatch();

    QLSStream* destination_;
    platform::OrderedBlockWriter blockWriter_;
    std::vector<__QLSConvertedPoint> batch_;
};

// Reads the raw scan at the source's position into text lines on the destination. gamma > 0
// sets the exponent 1 / gamma; the override (when given) is copied; the points are turned by the
// levelling when one is given. The reader's result.
int convertRawFileToAscFile(platform::Workers& workers, QLSStream* source, QLSStream* destination, unsigned flags,
                            double gamma, QLSRawFileReaderObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, const RawLevelling* levelling = nullptr);
// The same between files; the destination must not exist yet and is removed again on failure
// (kRawReadOutputFailed when it could not be written completely).
int convertRawFileToAscFile(platform::Workers& workers, const char* sourcePath, const char* destinationPath, unsigned flags, double gamma,
                            QLSRawFileReaderObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride);
