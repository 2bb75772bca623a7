// Header-only reads of raw scans, without changing the pulse-width function of the conversions.
#include "app/driver/raw_header.h"

#include "core/qls_stream.h"
#include "raw/pulse_width.h"
#include "raw/raw_file_reader.h"

#include <limits>

namespace {

// A header-only read leaves the file's pulse-width function installed; without this the next
// scan without a function of its own would be converted with it.
class PulseWidthFunctionKeeper {
public:
    PulseWidthFunctionKeeper() { inForce_ = psPulseWidthGetParameters(order_, coefficients_); }
    ~PulseWidthFunctionKeeper()
    {
        if (inForce_)
            psPulseWidthSetParameters(order_, coefficients_);
        else
            psPulseWidthResetParameters();
    }
    PulseWidthFunctionKeeper(const PulseWidthFunctionKeeper&) = delete;
    PulseWidthFunctionKeeper& operator=(const PulseWidthFunctionKeeper&) = delete;

private:
    int order_ = 0;
    double coefficients_[kRawPulseWidthCoefficientCount] = {
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::quiet_NaN()};
    bool inForce_ = false;
};

} // namespace

std::optional<__QLSRawFileDescriptor> readRawDescriptor(platform::Workers& workers, QLSStream* source)
{
    const PulseWidthFunctionKeeper keeper;
    source->SetPosition(0);
    QLSRawFileReader header(workers, source);
    const int result = header.Read(true);
    source->SetPosition(0);
    if (result < 0)
        return std::nullopt;
    __QLSRawFileDescriptor descriptor{};
    header.GetDescriptor(descriptor);
    return descriptor;
}

bool recordsGpsPosition(const __QLSRawFileDescriptor& descriptor)
{
    return descriptor.gpsFirst != 0 || descriptor.gpsSecond != 0 || descriptor.gpsAltitude != 0;
}
