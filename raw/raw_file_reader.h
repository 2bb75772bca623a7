// The raw scan reader: turns the measures of a raw scan into points in metres with an intensity
// and hands the header, the columns and the points out through virtual callbacks in fixed order.
#pragma once

#include "core/qls_interface.h"
#include "core/qls_stream.h"
#include "core/stream_range.h"
#include "platform/workers.h"
#include "raw/pulse_width.h"
#include "raw/raw_layout.h"
#include "raw/vertical_angles.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QLSRawFileReaderObserver;

// Results of QLSRawFileReader::Read and ReadPreview besides 0 (read) and 1 (header-only read).
// Every read error also covers a short read: a truncated file fails at the step that ran short.
constexpr int kRawReadNoStream = -1;                  // no stream to read from
constexpr int kRawReadFileHeader = -2;                // file header unreadable
constexpr int kRawReadEqualizationHeaderV1 = -12;     // column header unreadable, equalization pass, version 1
constexpr int kRawReadEqualizationHeader = -13;       // the same for later versions
constexpr int kRawReadVerticalSpan = -15;             // a column's vertical span is not 90000 before version 14
constexpr int kRawReadEqualizationPoints = -16;       // column points unreadable (or not skippable), equalization pass
constexpr int kRawReadColumnHeaderV1 = -17;           // column header unreadable, main pass, version 1
constexpr int kRawReadColumnHeader = -18;             // the same for later versions, or its position not reachable
constexpr int kRawReadColumnPoints = -21;             // column points unreadable (or not skippable), main pass
constexpr int kRawReadDescriptorBlock = -10004;       // descriptor of version 0 or 1 unreadable
constexpr int kRawReadDescriptorMagic = -10005;       // descriptor magic unreadable
constexpr int kRawReadInstrumentHeader = -10007;      // instrument block header unreadable
constexpr int kRawReadInstrumentType = -10009;        // instrument block type not 1 or 2
constexpr int kRawReadInstrumentSize = -10010;        // instrument data size above 16128
constexpr int kRawReadInstrumentData = -10011;        // instrument data unreadable
constexpr int kRawReadPointsPerColumn = -10020;       // points per column outside 1 to 1000
constexpr int kRawReadColumnCount = -10021;           // negative column count
constexpr int kRawReadPreviewBeyondEnd = -10022;      // preview of more column records than the stream holds
constexpr int kRawReadDescriptorField = -11000;       // minus n: the n-th descriptor field after the magic (1 to 20)
constexpr int kRawReadDescriptorReserved = -11100;    // minus n: the n-th reserved descriptor byte (from 1)
constexpr int kRawReadCancelled = -19999;             // the observer's Progress answered false
constexpr int kRawReadOutputFailed = -19998;          // a callback could not write its output (StopRead)

// Reads one raw scan from a stream positioned at its start. Read owns the order of everything;
// subclasses override the On... callbacks, whose results the reader ignores. The columns are read
// in batches whose measures are converted on the operation's threads before their callbacks run
// in order on the caller's: CalcPointFlags may run on any of those threads and must only read,
// and the flags, the pulse-width function and the range limits must not change during a read.
class QLSRawFileReader : public QLSRootClass {
public:
    enum __QLSReadingPhase {
        rpIdle = 0,
        rpHeader = 1,        // header, descriptor and instrument block read
        rpEqualization = 2,  // first pass over the columns
        rpColumn = 3,        // reading a column record
        rpColumnDone = 4,    // a column converted and delivered
        rpConverting = 7,    // converting the points of a column
    };

    // A measure in metres in the scanner frame; all four NaN for a measure that is not valid.
    struct __QLSConvertedPoint {
        double x;
        double y;
        double z;
        double intensity;
    };

    // Read flags. Bits 0x20000000 to 0x80000000 belong to the text exports.
    static constexpr uint32_t rfPulseWidthIntensity = 0x1;  // raw pulse width, no equalization pass
    static constexpr uint32_t rfFixedReflectance = 0x2;     // (distance x pulse width / 1e4 / 3e6)^2
    static constexpr uint32_t rfWeakBelow3072 = 0x4;        // pulse widths below 3072 are weak echoes
    static constexpr uint32_t rfEqualize = 0x8;             // stretch between the histogram's occupied bins
    static constexpr uint32_t rfScale255 = 0x10;            // alone: intensities 0..255
    static constexpr uint32_t rfScale65535 = 0x20;          // alone: intensities 0..65535
    static constexpr uint32_t rfGamma = 0x80;
    static constexpr uint32_t rfReverseColumns = 0x100;     // last column of the file first
    static constexpr uint32_t rfKeepPulseWidthFunction = 0x200;  // neither install nor restore
    static constexpr uint32_t rfClearGps = 0x400;
    static constexpr uint32_t rfClearTilt = 0x800;

    static constexpr int kPointBufferSize = kRawMaxPointsPerColumn;

    // The read works on the threads of workers (not owned), which must outlive the reader.
    explicit QLSRawFileReader(platform::Workers& workers, QLSStream* stream = nullptr);
    QLSRawFileReader(const QLSRawFileReader&) = delete;
    QLSRawFileReader& operator=(const QLSRawFileReader&) = delete;

    // Virtual operations in slot order.
    const char* _classname() override;
    ~QLSRawFileReader() override;
    // Validity flags of a measure (0: valid).
    virtual uint32_t CalcPointFlags(const __QLSRawFilePoint& point);
    virtual bool OnDescriptorRead(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes);
    virtual bool OnInstrumentRead(const __QLSRawFileInstrument& instrument);
    virtual bool OnColumnHeaderRead(const __QLSRawFileColumnHeader& header);
    // Every column with a valid header once its points are read (also those a preview skips).
    virtual bool OnColumnRead(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes,
                              const __QLSRawFileColumnHeader& header, int passIndex,
                              const __QLSRawFilePoint* points);
    // Every converted column, after all its points.
    virtual bool OnColumnRead2(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes,
                               const __QLSRawFileColumnHeader& header, int passIndex,
                               const __QLSRawFilePoint* points, const __QLSConvertedPoint* converted);
    virtual bool OnPointRead(uint32_t flags, const __QLSRawFilePoint& point);
    // Before the new phase is stored; never for a change to the phase in force.
    virtual bool OnPhaseChanging(__QLSReadingPhase from, __QLSReadingPhase to);
    virtual bool OnMeasure(const __QLSRawFileDescriptor& descriptor, const __QLSRawFileColumnHeader& header,
                           uint32_t flags, const __QLSRawFilePoint& point, const __QLSConvertedPoint& converted);
    virtual bool OnReadEnd(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes);

    // The callbacks above with the reader's own records.
    bool DoDescriptorRead();
    bool DoInstrumentRead();
    bool DoColumnHeaderRead();
    bool DoColumnRead();
    bool DoColumnRead2();
    bool DoPointRead(uint32_t flags, const __QLSRawFilePoint& point);
    bool DoMeasure(uint32_t flags, const __QLSRawFilePoint& point, const __QLSConvertedPoint& converted);
    bool DoReadEnd();

    // With a stream in place: puts in the new one and returns the old, or destroys an owned old
    // one and returns none. Without: takes the new one only while idle. Clears the ownership.
    QLSStream* SetStream(QLSStream* stream);
    uint32_t SetFlags(uint32_t flags);  // the previous flags
    uint32_t GetFlags() const { return flags_; }
    uint32_t GetVersion() const { return fileHeader_.version; }
    __QLSReadingPhase GetPhase() const { return phase_; }
    // Copy the record out; false while the phase is rpHeader (so after a header-only read).
    bool GetDescriptor(__QLSRawFileDescriptor& descriptor) const;
    bool GetAdvancedInfo(__QLSRawAdvInfo& passes) const;
    bool GetInstrument(__QLSRawFileInstrument& instrument) const;

    // headerOnly stops after OnInstrumentRead with 1, leaving the file's pulse-width function
    // installed. Otherwise 0 or one of the kRawRead... codes.
    int Read(bool headerOnly);
    // A full read that also draws the grey-scale preview. The record is emptied first; its pixels
    // (new[]) belong to the caller after a successful read, a failed read leaves none.
    int ReadPreview(__QLSRawFilePreview& preview);
    // After a read that failed because a range of the file could not be read: which range, and
    // why; none after any other end.
    const std::optional<qlsCore::RangeFailure>& ReadFailure() const { return failure_; }
    // Reflectance of a measure before equalization, gamma and scaling.
    double convertPulseWidthToReflectance(const __QLSRawFilePoint& point) const;

    // Set directly by the owner before reading.
    QLSRawFileReaderObserver* observer = nullptr;
    double gammaExponent = std::numeric_limits<double>::quiet_NaN();
    double verticalAngleCorrection = 0;  // degrees
    QrlPWFnCoeffsOverrideInfo pulseWidthOverride;
    QLSStream* temperatureLog = nullptr;  // one line per column of the equalization pass

protected:
    // In OnColumnRead2 of a read without a preview: CalcPointFlags of each measure of the column,
    // as the reader computed them; otherwise none.
    const uint32_t* ColumnPointFlags() const { return columnPointFlags_; }

    // For a callback whose output failed: the read stops after the current column and answers
    // code (the first one given).
    void StopRead(int code)
    {
        if (stopCode_ == 0)
            stopCode_ = code;
    }

    bool ownsStream_ = false;

private:
    static constexpr int kPreviewRowStep = 4;  // a preview converts every fourth measure
    // Shares of the progress: the equalization pass, then the main pass.
    static constexpr int kEqualizationProgressShare = 40;
    static constexpr int kColumnProgressShare = 60;
    // Measures read ahead and converted together in the main pass.
    static constexpr int kBatchMeasures = 65536;

    int stopCode_ = 0;
    std::optional<qlsCore::RangeFailure> failure_;
    // Where a column's points lie and how its horizontal angle turns them.
    struct ColumnFrame {
        double sinTheta;
        double cosTheta;
        double offsetX;  // metres, optical centre turned with the column (versions before 14)
        double offsetY;
        double offsetZ;
    };
    // One column of a batch of the main pass: what reading it found, and how to convert it.
    struct ColumnJob {
        enum Status { read, passedOver, failedBeforeHeader, failedAfterHeader };
        Status status;
        int error;  // the read's code when it failed
        std::optional<qlsCore::RangeFailure> why;  // the range that could not be read, when that was it
        __QLSRawFileColumnHeader header;
        int passIndex;
        double startAngle;  // radians, vertical angle of the first point
        double step;        // radians between points
        uint32_t turningAngle;  // the horizontal angle its points are turned by (versions from 14)
        std::shared_ptr<const VerticalAngleRows> angles;

        bool failed() const { return status == failedBeforeHeader || status == failedAfterHeader; }
    };
    // A batch's columns and, column after column, their measures.
    struct ColumnBatch {
        std::vector<ColumnJob> jobs;
        std::vector<__QLSRawFilePoint> points;
        std::vector<__QLSConvertedPoint> converted;
        std::vector<uint32_t> pointFlags;    // CalcPointFlags of each measure
        std::vector<uint32_t> measureFlags;  // the same, or psNoCoordinates where no coordinates came out
    };
    // Measures of one column sorted by what made them invalid, for the temperature log.
    struct EchoCounts {
        int noEcho;
        int lowEcho;
        int wrongPulse;
        int distShort;
        int distLong;
    };

    int readFile(bool headerOnly, __QLSRawFilePreview* preview);
    int readWhole(bool headerOnly, __QLSRawFilePreview* preview);
    int readDescriptor();
    int readInstrument();
    void installPulseWidthFunction();
    void restorePulseWidthFunction();
    int readColumns();
    void reportFileInfo();
    int startPreview();
    void prepareBatches();
    // The equalization pass in batches: read, examined on the operation's threads, logged in order.
    int equalize();
    int readEqualizationBatch(int first, int count);
    void examineBatch(int first, int count, uint32_t* histogram);
    int finishEqualizationBatch(int first, int count);
    void examineColumn(const __QLSRawFilePoint* points, EchoCounts& counts, uint32_t* histogram);
    void settleGeometry();
    void writeTemperatureLine(int column, const __QLSRawFileColumnHeader& header, const EchoCounts& counts);
    void chooseGamma();
    // The main pass, in raw/raw_column_batch.cpp: columns read in batches on the caller's thread,
    // converted on the operation's threads and delivered in order.
    int readMainPass(int progressBase);
    int readBatch(ColumnBatch& batch, int first, int count);
    void readJob(ColumnBatch& batch, int index, int slot);
    void convertBatch(ColumnBatch& batch, int first, int count);
    // Converts the batch on a lent thread (the loan to join) when one is free, else at once.
    platform::Workers::Loan convertAlongside(ColumnBatch& batch, int first, int count);
    void convertJob(ColumnBatch& batch, int index, int slot);
    int deliverBatch(const ColumnBatch& batch, int first, int count, int progressBase);
    void deliverConverted(const ColumnBatch& batch, int index, int slot);
    ColumnFrame frameOf(const ColumnJob& job) const;
    void drawPreviewPixel(int column, int row, double intensity);
    void convertMeasure(int row, const ColumnFrame& frame, const VerticalAngleRow& angle,
                        const __QLSRawFilePoint& point, __QLSConvertedPoint& converted) const;
    double intensityOf(const __QLSRawFilePoint& point) const;
    int nextColumnHeader(int column, int headerError, int pointsError, std::optional<qlsCore::RangeFailure>& why);
    // Keeps why the read ends and answers its code.
    int failed(const std::optional<qlsCore::RangeFailure>& why, int code);
    int failed(const ColumnJob& job) { return failed(job.why, job.error); }
    // The file's place of the index-th column read.
    int fileColumn(int index) const;
    void changePhase(__QLSReadingPhase to);
    bool progress(__QLSReadingPhase phase, int current);
    bool previewSkipsColumn(int column) const;

    platform::Workers& workers_;
    QLSStream* stream_ = nullptr;
    uint32_t flags_ = 0;
    __QLSReadingPhase phase_ = rpIdle;

    int savedOrder_ = 0;
    double savedCoefficients_[kRawPulseWidthCoefficientCount];
    PulseWidthUnits pulseWidthUnits_;
    bool savedValid_ = false;

    __QLSRawFileHeader fileHeader_{};
    __QLSRawFileDescriptor descriptor_{};
    __QLSRawAdvInfo advInfo_{};
    __QLSRawFileInstrument instrument_{};
    __QLSRawFileColumnHeader columnHeader_{};
    int passIndex_ = 0;
    // The column the callbacks are handed.
    const __QLSRawFilePoint* columnPoints_ = nullptr;
    const __QLSConvertedPoint* columnConverted_ = nullptr;
    const uint32_t* columnPointFlags_ = nullptr;
    VerticalAngleCache verticalAngles_;

    // Two batches, so that one is converted while the other is delivered.
    ColumnBatch batches_[2];
    std::vector<EchoCounts> batchCounts_;  // the equalization pass's, per column

    // Settled once per full read.
    int64_t firstColumn_ = 0;  // stream position of the first column record
    int64_t recordSize_ = 0;
    __QLSRawFilePreview* preview_ = nullptr;
    int previewStep_ = 0;  // columns per preview pixel
    double scale_ = 1;
    uint32_t lowestVerticalStart_ = 0;
    double equalizationLow_ = 0;
    double equalizationHigh_ = 0;
    bool applyGamma_ = false;
    double gamma_ = 0;
    double correctionSin_ = 0;  // the vertical correction of the version 14 geometry
    double correctionCos_ = 1;
    int correctionStep_ = 0;  // distance correction entries per point, versions before 14
    uint32_t capturedHorizontalAngle_ = 0;
};

// What a reader tells its owner while it reads.
class QLSRawFileReaderObserver : public QLSInterface {
public:
    virtual void FileInfo(const __QLSRawFileInfo& info) = 0;
    // Progress in columns; false cancels the read.
    virtual bool Progress(QLSRawFileReader::__QLSReadingPhase phase, int current, int total) = 0;
    // The pulse-width function of this read: order and five coefficients.
    virtual void UsingPulseWidthParameters(int order, const double* coefficients) = 0;
    // The equalization range as reflectance and in output units.
    virtual void EqualizationDone(double low, double high, double lowScaled, double highScaled) = 0;
    // A read failed because a range of the file could not be read; told before the read answers.
    virtual void ReadFailed(const qlsCore::RangeFailure&) {}
};

// The observer of a raw scan to grid conversion, told about grid columns that lack passes.
class QLSRawToQrlObserver : public virtual QLSRawFileReaderObserver {
public:
    virtual void ColumnMissScan(int missingPasses, int gridColumn) = 0;
};

// The settings the converters hand every reader they run: flags, 1 / gamma when gamma > 0,
// the observer, the vertical angle correction and a copy of the override when given.
void rawApplyConverterSettings(QLSRawFileReader& reader, uint32_t flags, double gamma,
                               QLSRawFileReaderObserver* observer, double verticalAngleCorrection,
                               const QrlPWFnCoeffsOverrideInfo* pulseWidthOverride);
