// Names of outputs: a folder with its trailing delimiter, a path's file name, its extension
// replaced.
#pragma once

#include <string>
#include <string_view>

// The folder with "/" appended unless it already ends with one (an empty folder stays empty).
std::string withTrailingDelimiter(std::string_view folder);
// The part after the last "/" or "\": archive entries may name folders in either form, and an
// output never lands outside the output folder.
std::string fileNameOf(std::string_view path);
// The extension of the file name part (from its last ".") replaced, or added when it has none.
std::string changeFileExt(std::string_view path, std::string_view extension);
// The path with " (number)" before its extension: the name of a later output that wanted a name
// the run had already given.
std::string numberedName(std::string_view path, int number);
// The name up to, not including, its first "."; the whole name when it has none.
std::string stationKeyOf(std::string_view name);
