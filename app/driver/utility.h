// Settings-file and number helpers of the override files: numbers written the same way in every
// locale, read back leniently (a decimal comma is taken as a point).
#pragma once

#include "platform/ini_file.h"

#include <string>

namespace Utility {

// An empty or missing value gives def, as does text that is not a whole decimal integer.
int utIniReadInteger(const platform::IniFile& ini, const std::string& section, const std::string& key, int def);
bool utIniWriteInteger(platform::IniFile& ini, const std::string& section, const std::string& key, int value);
// An empty or missing value gives def, as does text that does not start with a number;
// "nan" is taken as read.
double utIniReadDouble(const platform::IniFile& ini, const std::string& section, const std::string& key,
                       double def);
// Written as "%le"; NaN and infinities as an empty value.
bool utIniWriteDouble(platform::IniFile& ini, const std::string& section, const std::string& key, double value);

// Empty for NaN and infinities; "%le" with digits -99 or when |value| is below 10^-digits,
// else fixed-point with digits decimals.
std::string utDouble2Str(int digits, double value);
// Null, empty or unreadable text, NaN and infinities give def.
double utStr2Double(const char* text, double def);

// "%lf" scanning after every ',' became '.': the leading number of text, or false.
bool scanDouble(std::string text, double& value);

} // namespace Utility
