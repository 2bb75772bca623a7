// Per-scanner overrides kept beside the program in DataOverrides/<serial>: the pulse-width
// function and vertical angle correction of ValueOverrides.ini, and camera calibration files.
#pragma once

#include "raw/pulse_width.h"
#include "raw/raw_layout.h"

#include <string>
#include <string_view>

// The descriptor's 15-character serial field without leading and trailing blanks and NULs.
std::string rawSerialNumber(const __QLSRawFileDescriptor& descriptor);

// A serial names a folder, and it comes from files: an empty one, one holding '/' or '\\', and
// "." or ".." are not serials, so no override is read for them and no folder made.
bool isUsableSerial(std::string_view serial);

class ValueOverrides {
public:
    // The folder of the running program.
    ValueOverrides();
    // Overrides looked for under programFolder/DataOverrides (tests pass their own folder).
    explicit ValueOverrides(std::string programFolder);

    std::string dataOverridesFolder() const;
    // DataOverrides/<serial>, whether or not it exists; empty for a serial that is not usable.
    std::string serialFolder(std::string_view serial) const;
    bool serialFolderExists(std::string_view serial) const;
    // serialFolder/ValueOverrides.ini, or the existing file whose name differs only in case.
    std::string iniPath(std::string_view serial) const;

    // Not in use, 0 coefficients, NaN, unless the serial's file asks for its coefficients.
    void GetFnOvInfo(std::string_view serial, QrlPWFnCoeffsOverrideInfo& info) const;
    // Degrees; 0 without the file or a readable value.
    double GetVAngCorrectionDeg(std::string_view serial) const;
    // The override of a calibration entry named "U_<serial>.cal" or "D_<serial>.cal" (any
    // case): CAMU.cal for "U_", else CAMD.cal, in the serial's existing folder; empty when
    // there is none.
    std::string calibrationOverride(std::string_view sourceName) const;

private:
    // The serial's settings file when it exists, else empty.
    std::string existingIniPath(std::string_view serial) const;

    std::string programFolder_;
};
