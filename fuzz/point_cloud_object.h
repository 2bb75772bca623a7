// The library targets' point cloud object, made through the public header and released at the
// end of the input, and the UTF-16 form of the ASCII paths the targets make.
#pragma once

#include "QrlNubo.h"
#include "tests/support/scoped_variable.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz {

struct ReleasePointCloud {
    void operator()(IQrlPointCloud* cloud) const { cloud->Release(); }
};

inline std::unique_ptr<IQrlPointCloud, ReleasePointCloud> newPointCloud()
{
    // Each object owns threads sized when it is made; one thread per object keeps the inputs
    // fast and their findings reproducible, as for the parsers the targets call directly.
    testing_support::setVariable("QRL_THREADS", "1");
    void* object = nullptr;
    if (qrlNuboAllocIntf(&IID_IQrlPointCloud, &object) != S_OK)
        std::abort();  // the library itself is unusable: not a finding about the input
    return std::unique_ptr<IQrlPointCloud, ReleasePointCloud>(static_cast<IQrlPointCloud*>(object));
}

inline std::u16string utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

} // namespace fuzz
