// Reading the per-scanner overrides; nothing here creates a folder or shows a message.
#include "app/driver/value_overrides.h"

#include "app/driver/text_case.h"
#include "app/driver/utility.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// Overrides live in <program folder>/DataOverrides/<serial>/ValueOverrides.ini, beside any
// CAMU.cal and CAMD.cal.
constexpr const char* overridesFolderName = "DataOverrides";
constexpr const char* iniName = "ValueOverrides.ini";
constexpr const char* fnSection = "EDMFnCoeffs";
// Key names in the order of the coefficients array they fill.
constexpr const char* coefficientKeys[kRawPulseWidthCoefficientCount] = {"A", "B", "C", "D", "E"};
// The descriptor's serial is read as exactly this many bytes, so NUL padding is trimmed rather
// than relied on to end it.
constexpr size_t serialFieldLength = 15;

// Blanks, NULs and other control characters at either end.
std::string_view trimmed(std::string_view text)
{
    // The cast to unsigned char keeps UTF-8 bytes of 0x80 and up from being taken as control
    // characters.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool isFolder(const std::string& path)
{
    // Errors count as not found instead of throwing.
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(platform::utf8Path(path), ignored);
}

bool isFile(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(platform::utf8Path(path), ignored);
}

// Names inside an override folder are matched without regard to case, as people type them.
std::string findFileIn(const std::string& folder, const std::string& name)
{
    // The exact spelling is tried first; otherwise a name that findFiles reports counts only if it
    // is a regular file, and finding none gives an empty string.
    if (isFile(folder + "/" + name))
        return folder + "/" + name;
    for (const std::string& found : platform::findFiles(folder, name, false).names)
        if (isFile(folder + "/" + found))
            return folder + "/" + found;
    return std::string();
}

} // namespace

std::string rawSerialNumber(const __QLSRawFileDescriptor& descriptor)
{
    const std::string_view field(descriptor.serialNumber, serialFieldLength);
    return std::string(trimmed(field));
}

bool isUsableSerial(std::string_view serial)
{
    // '.' and '..' would lead to the overrides folder itself or to the program folder, and a slash
    // or backslash would lead to another folder.
    if (serial.empty() || serial == "." || serial == "..")
        return false;
    // A NUL would cut the folder's path short.
    return serial.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

ValueOverrides::ValueOverrides() : programFolder_(platform::programFolder()) {}

// Lets the overrides be looked up under another base folder; an empty one makes every path empty.
ValueOverrides::ValueOverrides(std::string programFolder) : programFolder_(std::move(programFolder)) {}

std::string ValueOverrides::dataOverridesFolder() const
{
    if (programFolder_.empty())
        return std::string();
    return programFolder_ + "/" + overridesFolderName;
}

std::string ValueOverrides::serialFolder(std::string_view serial) const
{
    const std::string base = dataOverridesFolder();
    if (base.empty() || !isUsableSerial(serial))
        return std::string();
    return base + "/" + std::string(serial);
}

bool ValueOverrides::serialFolderExists(std::string_view serial) const { return isFolder(serialFolder(serial)); }

std::string ValueOverrides::iniPath(std::string_view serial) const
{
    const std::string folder = serialFolder(serial);
    if (folder.empty())
        return std::string();
    const std::string existing = findFileIn(folder, iniName);
    // Unlike existingIniPath, this gives a path even when the folder or file does not exist, and
    // keeps the found spelling when there is one.
    return existing.empty() ? folder + "/" + iniName : existing;
}

void ValueOverrides::GetFnOvInfo(std::string_view serial, QrlPWFnCoeffsOverrideInfo& info) const
{
    // The info is reset first, so every early return leaves a default one.
    info = QrlPWFnCoeffsOverrideInfo{};
    const std::string path = existingIniPath(serial);
    if (path.empty())
        return;
    const platform::IniFile ini(path);
    if (Utility::utIniReadInteger(ini, fnSection, "UseOverrides", 0) == 0)
        return;
    const int order = Utility::utIniReadInteger(ini, fnSection, "Order", -1);
    info.use = true;
    // A hand-edited order beyond a quartic cannot ask for more coefficients than there are.
    info.order = std::clamp(order, -1, kRawPulseWidthCoefficientCount - 1) + 1;
    // Every coefficient is read whatever the order; a missing or unreadable one is NaN.
    for (int i = 0; i < kRawPulseWidthCoefficientCount; ++i)
        info.coefficients[i] =
            Utility::utIniReadDouble(ini, fnSection, coefficientKeys[i], std::numeric_limits<double>::quiet_NaN());
}

double ValueOverrides::GetVAngCorrectionDeg(std::string_view serial) const
{
    const std::string path = existingIniPath(serial);
    if (path.empty())
        return 0.0;
    const platform::IniFile ini(path);
    // A missing key reads as "0", and an empty or unreadable value also gives 0.
    double degrees = 0.0;
    // A correction that is not a finite number would spoil every angle; it counts as unreadable.
    if (!Utility::scanDouble(ini.ReadString("VerticalAngle", "VertAngDeltaDeg", "0"), degrees) ||
        !std::isfinite(degrees))
        return 0.0;
    return degrees;
}

std::string ValueOverrides::existingIniPath(std::string_view serial) const
{
    const std::string folder = serialFolder(serial);
    return isFolder(folder) ? findFileIn(folder, iniName) : std::string();
}

std::string ValueOverrides::calibrationOverride(std::string_view sourceName) const
{
    if (sourceName.size() < 2)
        return std::string();
    // sourceName is a two-character camera prefix followed by the serial and an extension:
    // "u_12345.cal" gives serial 12345.
    std::string_view serial = trimmed(sourceName.substr(2));
    const size_t dot = serial.rfind('.');
    if (dot != std::string_view::npos)
        serial = serial.substr(0, dot);
    // A name of exactly two characters leaves an empty serial, which serialFolder rejects.
    const std::string folder = serialFolder(serial);
    if (!isFolder(folder))
        return std::string();
    // Only a prefix of U_, in either case, picks the upper camera's file; any other prefix picks
    // CAMD.cal.
    const bool upperCamera = asciiUpper(sourceName.substr(0, 2)) == "U_";
    return findFileIn(folder, upperCamera ? "CAMU.cal" : "CAMD.cal");
}
