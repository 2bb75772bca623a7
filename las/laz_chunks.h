// LAZ point data apart from the file around it: chunks of records coded independently, the
// chunk table that lists their sizes, and the record that describes the compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace laz {

// Appends the chunk of count records (point format 2 with rgb, else 0) to out: the first record
// as it is, the others arithmetic-coded. Depends on nothing else, so chunks may be coded on
// any thread.
void compressChunk(const unsigned char* records, size_t count, bool rgb, std::vector<uint8_t>& out);

// The chunk table written after the last chunk: its version and count, then the byte size of
// each chunk coded against the one before.
std::vector<uint8_t> chunkTable(const std::vector<uint32_t>& chunkBytes);

// The data of the compression record for point format 2 with rgb, else 0.
std::vector<uint8_t> compressionRecordData(bool rgb);

} // namespace laz
