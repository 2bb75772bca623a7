// The header's record bookkeeping.
#include "las/las_header.h"

#include <cstring>

// Assigning a default-built header empties vlrs and also resets the inherited quantizer to scale
// 0.01 and offset 0 on each axis.
void LASheader::clean()
{
    *this = LASheader();
}

bool LASheader::add_vlr(const char* user_id, uint16_t record_id, const std::vector<uint8_t>& data,
                        const char* description)
{
    // Both strings are measured with strlen, so neither may be null.
    const size_t userIdLength = std::strlen(user_id);
    const size_t descriptionLength = std::strlen(description);
    // A user ID of exactly 16 bytes is accepted: storeText later copies it without a terminator
    // into the 16-byte field.
    if (userIdLength > sizeof(lasFormat::VlrHeaderRecord::userId) ||
        descriptionLength > sizeof(lasFormat::VlrHeaderRecord::description) || data.size() > UINT16_MAX)
        return false;
    vlrs.push_back(LASvlr{0xAABB, user_id, record_id, description, data});
    ++number_of_variable_length_records;
    // A record with 100 data bytes moves the offset by 54 + 100 = 154. The cast cannot truncate,
    // as data over 65535 bytes was refused above.
    offset_to_point_data += lasFormat::kVlrHeaderSize + static_cast<uint32_t>(data.size());
    return true;
}

void LASheader::set_bounding_box(double minX, double minY, double minZ, double maxX, double maxY,
                                 double maxZ)
{
    min_x = minX;
    min_y = minY;
    min_z = minZ;
    max_x = maxX;
    max_y = maxY;
    max_z = maxZ;
}
