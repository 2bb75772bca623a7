// A point cloud object from the library's factory and its structured-export interface, each
// released when the test ends.
#pragma once

#include <memory>
#include <string>

#include "QrlNubo.h"

namespace nubo_test {

// Deleter that hands the object's reference back through Release instead of deleting it, so a
// unique_ptr can own the object.
struct ReleaseObject {
    void operator()(IQrlPointCloud* object) const { object->Release(); }
};
using PointCloudPtr = std::unique_ptr<IQrlPointCloud, ReleaseObject>;

inline PointCloudPtr newPointCloud()
{
    void* out = nullptr;
    // Any result other than S_OK gives an empty pointer, which is why callers check it before use.
    if (qrlNuboAllocIntf(&IID_IQrlPointCloud, &out) != S_OK) return nullptr;
    return PointCloudPtr(static_cast<IQrlPointCloud*>(out));
}

struct ReleaseExport {
    void operator()(IQrlStructuredExport* object) const { object->Release(); }
};
using StructuredExportPtr = std::unique_ptr<IQrlStructuredExport, ReleaseExport>;

inline StructuredExportPtr structuredExport(IQrlPointCloud* cloud)
{
    void* out = nullptr;
    // On S_OK the returned pointer owns the queried interface and releases it when it goes out of
    // scope; on any other result it is empty.
    if (cloud->QueryInterface(IID_IQrlStructuredExport, &out) != S_OK) return nullptr;
    return StructuredExportPtr(static_cast<IQrlStructuredExport*>(out));
}

// Widens each char to a char16_t by value, so only 7-bit text comes out as the same characters,
// e.g. "ab" gives u"ab".
inline std::u16string utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

} // namespace nubo_test
