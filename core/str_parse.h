// Strict base-10 number parsing of C texts, the same in every process locale.
#pragma once

#include "platform/classic_numbers.h"

namespace qlsCore {

// "Whole" below means that something was parsed and nothing follows it; none (a null text)
// never parses.
int strToInt(const char* text);
int strToIntDef(const char* text, int defaultValue);
long long strToInt64(const char* text);
unsigned long long strToUInt64(const char* text);
long long strToInt64Def(const char* text, long long defaultValue);
unsigned long long strToUInt64Def(const char* text, unsigned long long defaultValue);
unsigned strToUInt(const char* text);
unsigned strToUIntDef(const char* text, unsigned defaultValue);
double strToFloat(const char* text);
double strToFloatDef(const char* text, double defaultValue);

// Comma-separated lists: return how many fields came from the text; the entries after
// them, up to count - 1, are set to the default.
int strToIntArrayDef(const char* text, int* values, int count, int defaultValue);
int strToUIntArrayDef(const char* text, unsigned* values, int count, unsigned defaultValue);
int strToInt64ArrayDef(const char* text, long long* values, int count, long long defaultValue);

// strtoll, strtoull and strtod read in the "C" locale.
using platform::strtodClassic;
using platform::strtollClassic;
using platform::strtoullClassic;

} // namespace qlsCore
