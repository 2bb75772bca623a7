// An E57 file from start to end: the file header (completed last), binary sections in the order
// the caller writes them (blobs, compressed vectors), then the XML section that describes them.
#pragma once

#include "platform/buffered_writer.h"
#include "e57/compressed_vector_writer.h"
#include "e57/e57_xml.h"
#include "e57/paged_reader.h"
#include "e57/paged_writer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e57 {

class FileWriter {
public:
    explicit FileWriter(platform::BufferedWriter& out);
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // A blob section holding count bytes.
    BlobRef writeBlob(const void* bytes, size_t count);
    // A compressed vector section for records of these fields; finish it before the next section.
    std::unique_ptr<CompressedVectorWriter> startCompressedVector(std::vector<FieldSpec> fields);

    // Copies a binary section (a blob or a compressed vector without index packets) of a file
    // our writer made, moving the offsets it holds; its physical offset here, or nothing with
    // error set when it cannot be read or is of another kind.
    std::optional<uint64_t> copySection(PagedReader& from, uint64_t physicalOffset, std::string& error);

    // Writes the XML section and completes the file header. False when any write failed.
    bool finish(const std::string& xml);
    bool failed() const { return pages_.failed(); }
    // errno of the first failed write, 0 while every write succeeded.
    int error() const { return pages_.error(); }

private:
    PagedWriter pages_;
};

} // namespace e57
