// Opening and loading of a grid point cloud file for the point cloud interface: header and
// descriptor checks, the normal point grid with its bounds, the tilt vector, serial and GPS.
#pragma once

#include "grid/layout/grid_layout.h"
#include "nubo/include/QrlNubo.h"
#include "nubo/tilt_compensator.h"
#include "platform/file_io.h"
#include "station/loaded_grid.h"
#include "platform/workers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The caller's progress record under the name the interface object first knew it by.
using TGridLoadProgress = NuboProgressCBDef;

// One grid file at a time: open and loaded, or closed. The file stays open until Close, the
// next Open or destruction; the tilt compensator keeps its state across Close.
class TGridLoader {
public:
    // Decodes on the threads of workers (not owned).
    explicit TGridLoader(platform::Workers& workers) : workers_(workers) {}
    ~TGridLoader();
    TGridLoader(const TGridLoader&) = delete;
    TGridLoader& operator=(const TGridLoader&) = delete;

    // Closes what was open, then opens the file at path (UTF-8; blanks and control characters
    // around it are ignored) and loads it, reporting progress when progress and its callback
    // are not null. S_OK; E_INVALIDARG for a null or blank path; E_FAIL for a file that cannot
    // be opened, is malformed, holds a block of another type than the normal grid, or holds no
    // normal grid; QRLNUBO_ABORTED when the callback asks to stop. A failure after the file was
    // opened leaves nothing of it loaded.
    HRESULT Open(const char* path, const NuboProgressCBDef* progress);
    // Drops the loaded file: 0, or 1 when no file was open.
    int32_t Close();
    bool IsOpen() const;

    // 1 and the scanner serial number of the open file, else 0; out (65 bytes, always
    // NUL-terminated) is cleared first. 0 for a null out.
    int32_t GetSerialNumber(char* out) const;
    // 1 and the station position (degrees, degrees, metres) of the open file, else 0. Each
    // output may be null and is set to 0.0 first; an absent altitude reads 0.0.
    int32_t GetGPSCoordinates(double* lat, double* lon, double* alt) const;

    // The path as opened, trimmed; empty when closed (after a file that could not be opened it
    // stays until the next Close).
    const std::string& Path() const { return path_; }
    // The header, descriptors and grid of the open file; null or empty when closed.
    const __QRLHeader* Header() const { return header_ ? &*header_ : nullptr; }
    const std::vector<__QRLFormatDescriptor>& Descriptors() const { return descriptors_; }
    const TLoadedGrid* Grid() const { return grid_ ? &*grid_ : nullptr; }
    // Set from the tilt vector of the last file loaded.
    TTiltCompensator& Tilt() { return tilt_; }
    const TTiltCompensator& Tilt() const { return tilt_; }

private:
    HRESULT load(const NuboProgressCBDef* progress);
    HRESULT loadBlock(uint64_t offset);
    HRESULT loadGrid(uint64_t dataOffset);
    bool readExactly(void* buffer, int64_t count);
    // Whether length bytes from offset lie within the file.
    bool fits(uint64_t offset, uint64_t length) const;

    platform::Workers& workers_;
    int file_ = platform::invalidFile;
    uint64_t fileSize_ = 0;
    std::string path_;
    std::optional<__QRLHeader> header_;
    std::vector<__QRLFormatDescriptor> descriptors_;
    std::optional<TLoadedGrid> grid_;
    TTiltCompensator tilt_;
};
