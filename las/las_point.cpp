// Set-up of a point for the header it will be written under.
#include "las/las_point.h"

bool LASpoint::init(const LASquantizer* quantizer, uint8_t point_type, uint16_t point_size)
{
    if (quantizer == nullptr || !lasIsSupportedPointFormat(point_type, point_size))
        return false;
    quantizer_ = quantizer;
    pointType_ = point_type;
    pointSize_ = point_size;
    return true;
}
