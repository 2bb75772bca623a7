// The public header of a LAS 1.2 file as the writer takes it: the header fields, the
// variable-length records and the quantizer that turns coordinates into the stored integers.
#pragma once

#include "las/las_layout.h"

#include <cstdint>
#include <string>
#include <vector>

// Scale and offset of each axis: a stored integer X stands for X * scale + offset.
class LASquantizer {
public:
    double x_scale_factor = 0.01;
    double y_scale_factor = 0.01;
    double z_scale_factor = 0.01;
    double x_offset = 0.0;
    double y_offset = 0.0;
    double z_offset = 0.0;

    // The nearest stored integer, halves rounded away from the offset; values beyond the 32-bit
    // range (the file cannot hold them) are held at its ends.
    int32_t get_X(double x) const { return quantize(x, x_offset, x_scale_factor); }
    int32_t get_Y(double y) const { return quantize(y, y_offset, y_scale_factor); }
    int32_t get_Z(double z) const { return quantize(z, z_offset, z_scale_factor); }
    double get_x(int32_t X) const { return X * x_scale_factor + x_offset; }
    double get_y(int32_t Y) const { return Y * y_scale_factor + y_offset; }
    double get_z(int32_t Z) const { return Z * z_scale_factor + z_offset; }

private:
    // Inline, as the writer quantises three coordinates a point.
    static int32_t quantize(double coordinate, double offset, double scale)
    {
        const double steps = (coordinate - offset) / scale;
        // Away from zero on both sides, so a point halfway below the offset does not round up.
        const double shifted = coordinate >= offset ? steps + 0.5 : steps - 0.5;
        // The cast truncates as trunc does; anything it cannot hold is held at the ends first
        // (NaN at the lower one), as the cast of an out-of-range value would be undefined.
        if (!(shifted > double(INT32_MIN)))
            return INT32_MIN;
        if (!(shifted < double(INT32_MAX)))
            return INT32_MAX;
        return static_cast<int32_t>(shifted);
    }
};

// One variable-length record: its header fields and data.
struct LASvlr {
    uint16_t reserved = 0xAABB;
    std::string user_id;      // up to 16 characters
    uint16_t record_id = 0;
    std::string description;  // up to 32 characters
    std::vector<uint8_t> data;
};

class LASheader : public LASquantizer {
public:
    char file_signature[4] = {'L', 'A', 'S', 'F'};
    uint16_t file_source_ID = 0;
    uint16_t global_encoding = 0;
    uint32_t project_ID_GUID_data_1 = 0;
    uint16_t project_ID_GUID_data_2 = 0;
    uint16_t project_ID_GUID_data_3 = 0;
    uint8_t project_ID_GUID_data_4[8] = {};
    uint8_t version_major = 1;
    uint8_t version_minor = 2;
    char system_identifier[32] = {};
    char generating_software[32] = {};
    uint16_t file_creation_day = 0;
    uint16_t file_creation_year = 0;
    uint16_t header_size = lasFormat::kHeaderSize;
    uint32_t offset_to_point_data = lasFormat::kHeaderSize;
    uint32_t number_of_variable_length_records = 0;
    uint8_t point_data_format = lasFormat::kPointFormatPlain;
    uint16_t point_data_record_length = lasFormat::kPointRecordLengthPlain;
    uint32_t number_of_point_records = 0;
    uint32_t number_of_points_by_return[lasFormat::kReturnSlots] = {};
    double max_x = 0.0, min_x = 0.0;
    double max_y = 0.0, min_y = 0.0;
    double max_z = 0.0, min_z = 0.0;
    std::vector<LASvlr> vlrs;

    // Back to a fresh header: LAS 1.2, format 0, no record, everything else zero.
    void clean();
    // Appends a record and accounts for it in the record count and the offset to the points.
    // False, with nothing added, for a user ID over 16 or a description over 32 characters, or
    // data longer than 65535 bytes.
    bool add_vlr(const char* user_id, uint16_t record_id, const std::vector<uint8_t>& data,
                 const char* description);
    void set_bounding_box(double minX, double minY, double minZ, double maxX, double maxY,
                          double maxZ);
};
