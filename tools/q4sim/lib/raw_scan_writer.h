// Writes a synthetic raw scan, column by column, in the layout of its file version.
#pragma once

#include "core/qls_stream.h"
#include "tools/q4sim/lib/scan_model.h"

namespace q4sim {

// Results of the writers of the synthetic scanner.
enum : int {
    kWritten = 0,
    kBadSettings = -1,      // the settings cannot be written (ScanModel::error says why)
    kWriteFailed = -2,  // the stream took fewer bytes than given
    kCreateFailed = -3, // the output file cannot be created
    kArchiveFailed = -4 // the archive builder refused an entry or failed to save
};

// From the stream's position on; only one column record is held in memory at a time.
int writeRawScan(const ScanModel& model, QLSStream& out);
int writeRawScan(const ScanSettings& settings, QLSStream& out);
// Creates or replaces the file.
int writeRawScanFile(const ScanSettings& settings, const char* path);

// The number of bytes writeRawScan writes.
int64_t rawScanSize(const ScanSettings& settings);

} // namespace q4sim
