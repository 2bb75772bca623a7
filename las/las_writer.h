// Writing an uncompressed LAS 1.2 file: the opener creates the file and writes the header and
// its variable-length records, the writer streams point records through a buffer, keeps an
// inventory of what it wrote and rewrites the header from it at the end.
#pragma once

#include "las/las_header.h"
#include "las/las_point.h"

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
};

class LASwriter {
public:
    ~LASwriter();
    LASwriter(const LASwriter&) = delete;
    LASwriter& operator=(const LASwriter&) = delete;

    // Appends the point's record in the file's point format. False once a write has failed.
    bool write_point(const LASpoint* point);
    void update_inventory(const LASpoint* point);
    // Rewrites the public header at the start of the file from header; with useInventory, the
    // point counts and the bounding box come from the inventory (the box only when a point was
    // counted, through the header's quantizer). False when the file could not be rewritten.
    bool update_header(const LASheader* header, bool useInventory);
    // Writes what is buffered and closes the file; false when any write failed.
    bool close();

    const LASinventory& inventory() const { return inventory_; }

private:
    friend class LASwriteOpener;
    LASwriter(int file, uint8_t pointType);

    bool write(const void* bytes, size_t count);
    bool flush();

    int file_;
    uint8_t pointType_;
    std::vector<uint8_t> buffer_;
    size_t buffered_ = 0;
    bool failed_ = false;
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

private:
    std::string fileName_;
};
