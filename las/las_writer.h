// Writing an uncompressed LAS 1.2 file: the opener creates the file and writes the header and
// its variable-length records, the writer streams point records through the project's buffered
// writer (first error kept), keeps an inventory of what it wrote and rewrites the header from it.
#pragma once

#include "las/las_header.h"
#include "las/las_point.h"
#include "platform/buffered_writer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the points written so far add up to: their count, counts by return number and the box of
// their stored integer coordinates.
struct LASinventory {
    uint32_t number_of_point_records = 0;  // held at UINT32_MAX, the most the header can state
    uint32_t number_of_points_by_return[lasFormat::kReturnSlots] = {};
    int32_t min_X = 0, max_X = 0;
    int32_t min_Y = 0, max_Y = 0;
    int32_t min_Z = 0, max_Z = 0;

    void add(const LASpoint& point);
    // Adds what another share of the points added up to, as if its points had been added here.
    void add(const LASinventory& share);
};

class LASwriter {
public:
    ~LASwriter();
    LASwriter(const LASwriter&) = delete;
    LASwriter& operator=(const LASwriter&) = delete;

    // Appends the point's record in the file's point format. False once a write has failed.
    bool write_point(const LASpoint* point);
    void update_inventory(const LASpoint* point);
    // The record of the point in the file's point format into out (room for
    // lasFormat::kPointRecordLengthRgb bytes); its length. Reads nothing the writer changes, so
    // threads may encode shares of the points at once.
    size_t encode_point(const LASpoint& point, unsigned char* out) const;
    // Appends whole records encoded by encode_point. False once a write has failed.
    bool write_records(const void* records, size_t size) { return write(records, size); }
    void update_inventory(const LASinventory& share) { inventory_.add(share); }
    // Rewrites the public header at the start of the file from header; with useInventory, the
    // point counts and the bounding box come from the inventory (the box only when a point was
    // counted, through the header's quantizer). False when the file could not be rewritten.
    bool update_header(const LASheader* header, bool useInventory);
    // Writes what is buffered and closes the file; false when any write (or the close) failed.
    [[nodiscard]] bool close();
    // The errno of the first write that failed; 0 while none did.
    [[nodiscard]] int error() const { return writer_.error(); }

    const LASinventory& inventory() const { return inventory_; }

private:
    friend class LASwriteOpener;
    // Onto the file, closed by close(); or, with no file, onto the caller's sink.
    LASwriter(int file, platform::ByteSink* sink, uint8_t pointType);

    bool write(const void* bytes, size_t count) { return writer_.write(bytes, count); }

    int file_;
    platform::FileSink fileSink_;
    platform::BufferedWriter writer_;
    uint8_t pointType_;
    LASinventory inventory_;
};

class LASwriteOpener {
public:
    void set_file_name(const char* fileName) { fileName_ = fileName ? fileName : ""; }
    const std::string& get_file_name() const { return fileName_; }
    // Creates (or replaces) the file and writes the header and its records. Null when there is
    // no file name, the header is inconsistent (a size other than 227, a point format other
    // than 0 with 20 bytes or 2 with 26, record count or offset to the points that do not match
    // its records) or the file cannot be created and written; a file that could not be
    // completed is removed.
    std::unique_ptr<LASwriter> open(const LASheader* header) const;
    // The same onto a sink of the caller's, which outlives the writer.
    static std::unique_ptr<LASwriter> open(const LASheader* header, platform::ByteSink& sink);

private:
    static std::unique_ptr<LASwriter> start(std::unique_ptr<LASwriter> writer, const LASheader& header);

    std::string fileName_;
};
