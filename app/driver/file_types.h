// The kind of a listed file or archive entry, told from its name alone.
#pragma once

#include <string_view>

enum TQFileType : int {
    ftUnknown = 0, // not listed
    ftArchive = 1,
    ftRawScan = 2,
    ftCameraImage = 3,
    ftGrid = 4,
    ftCalibration = 5,
    ftScanNotes = 6, // other scanner file kept in archives
    ftText = 7,
};

// Matches the whole name (a path is fine) against "*.q4a" ... "*.txt" without regard to case;
// the first mask that matches wins, none gives ftUnknown.
TQFileType getFileTypeFromName(std::string_view name);
