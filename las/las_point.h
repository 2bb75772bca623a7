// One point as the LAS writer takes it: the stored integer coordinates and the attributes of
// point formats 0 and 2, with the header's quantizer to set coordinates in metres.
#pragma once

#include "las/las_header.h"

#include <cstdint>

class LASpoint {
public:
    int32_t X = 0, Y = 0, Z = 0;
    uint16_t intensity = 0;
    uint8_t return_number = 1;      // 3 bits
    uint8_t number_of_returns = 1;  // 3 bits
    uint8_t scan_direction_flag = 0;
    uint8_t edge_of_flight_line = 0;
    uint8_t classification = 0;
    int8_t scan_angle_rank = 0;
    uint8_t user_data = 0;
    uint16_t point_source_ID = 0;
    uint16_t rgb[3] = {};  // red, green, blue; written by format 2 only

    // Takes the quantizer (kept by the caller for the point's life), the point format and the
    // record length. False for a format other than 0 and 2 or a length that does not match it.
    bool init(const LASquantizer* quantizer, uint8_t point_type, uint16_t point_size);

    // Coordinates in metres through the quantizer given to init.
    void set_x(double x) { X = quantizer_->get_X(x); }
    void set_y(double y) { Y = quantizer_->get_Y(y); }
    void set_z(double z) { Z = quantizer_->get_Z(z); }

    uint8_t point_type() const { return pointType_; }
    uint16_t point_size() const { return pointSize_; }

private:
    // Until init: unit scale and no offset, so a point set up wrongly still has a quantizer.
    static inline const LASquantizer identityQuantizer_{1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    const LASquantizer* quantizer_ = &identityQuantizer_;
    uint8_t pointType_ = lasFormat::kPointFormatPlain;
    uint16_t pointSize_ = lasFormat::kPointRecordLengthPlain;
};

// Whether the writer knows a point format with this record length.
inline bool lasIsSupportedPointFormat(uint8_t pointType, uint16_t pointSize)
{
    return (pointType == lasFormat::kPointFormatPlain && pointSize == lasFormat::kPointRecordLengthPlain) ||
           (pointType == lasFormat::kPointFormatRgb && pointSize == lasFormat::kPointRecordLengthRgb);
}
