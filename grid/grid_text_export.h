// Text point lists from grid files: one CR LF line "X,Y,Z,intensity" per valid point, X, Y and Z
// in metres with three decimals.
#pragma once

#include "platform/ordered_blocks.h"
#include "grid/grid_reader.h"

#include <optional>
#include <vector>

// Results of the path form of convertQrlFileToAscFile besides the reader's.
constexpr int kQrlAscSourceNotOpened = -1;
constexpr int kQrlAscDestinationNotCreated = -2;  // also when it exists already
constexpr int kQrlAscWriteFailed = -3;            // the destination refused a byte (its WriteError says why)

// A reader that formats every valid coordinate record into a line and hands it to OnString.
class QLSQrlFileToAscii : public QLSQrlFileReader {
public:
    static constexpr int kLineBufferSize = 1024;

    using QLSQrlFileReader::QLSQrlFileReader;

    // A record with intensity 65535 or an absent coordinate is skipped (taken, no line);
    // intensity 0 still gives a line. Otherwise OnString's result.
    bool OnPointRead0(int column, int row, const __QRLPointCoords& record) override;
    // One finished line with its CR LF, not terminated.
    virtual bool OnString(const char* text, int length) = 0;

private:
    char line_[kLineBufferSize];
};

// Writes the lines to a destination stream (not owned) and syncs it at the end of the read. The
// records are kept in batches whose lines are formatted in blocks on the operation's threads and
// written in order: the same bytes as line after line.
class QLSQrlFileSaveAscii : public QLSQrlFileToAscii {
public:
    QLSQrlFileSaveAscii(platform::Workers& workers, QLSStream* source, QLSStream* destination);

    bool OnPointRead0(int column, int row, const __QRLPointCoords& record) override;
    // True when every byte of the line was taken.
    bool OnString(const char* text, int length) override;
    bool OnReadEnd() override;
    // True once a batch could not be written completely (or kept); later batches are dropped.
    bool failed() const { return failed_; }

private:
    bool writeBatch();

    QLSStream* destination_;
    platform::OrderedBlockWriter blockWriter_;
    std::vector<__QRLPointCoords> batch_;
    bool failed_ = false;
};

// Reads the grid file at the source's position into text lines on the destination; the reader's
// result, or kQrlAscWriteFailed when the destination refused a byte. readFailure, when given,
// receives the reader's reason for a range of the file it could not read.
int convertQrlFileToAscFile(platform::Workers& workers, QLSStream* source, QLSStream* destination,
                            std::optional<qlsCore::RangeFailure>* readFailure = nullptr);
// The same between files; the destination must not exist yet and is removed again on failure.
int convertQrlFileToAscFile(platform::Workers& workers, const char* sourcePath, const char* destinationPath);
