// LAS, LAZ, E57, PTX and coloured text of one raw scan through the point cloud library: the scan, its
// station's pictures and the calibration files are exported into a private temporary folder,
// the library colours the cloud and writes it into a hidden folder inside the output folder, and
// the result is renamed into place from there.
#pragma once

#include "app/driver/conversion_driver.h"

#include <array>
#include <string>
#include <vector>

// One export: it owns its private folder and the names of what it handed to the library there.
class CloudExport {
public:
    explicit CloudExport(ConversionDriver& driver);

    // Every library format of the options from one export and one colouring. With a
    // gridOutput, the exported grid is put there too; true when it was. A scan on disk (not an
    // archive entry) is exported from its file, without pictures.
    bool ConvertCloudToLAS(const std::string& sourceName, const std::string& outputFolder,
                           const std::string& gridOutput = std::string(), bool scanOnDisk = false);

    // The library's progress callback; context is the ProgressState.
    static int32_t ProgressCB(int32_t value, void* context);

    // What failed and its codes; nothing failed when what is empty.
    struct Failure {
        std::string what;
        FailureCodes codes;
    };

private:
    // The scan and every picture of its station (contents items naming the station) into the
    // private folder.
    void exportScanAndPictures(const std::string& sourceName);
    // A raw scan file on disk into the private folder.
    void exportScanFile(const std::string& path);
    // The archive's calibration files; true when any was exported.
    bool exportCalibrationFiles();
    // The contents items of that name, converted into the private folder.
    bool exportEntries(const std::string& entryName);
    // Every file of the private folder named after an exported station; true when one was.
    bool deleteExportedPictures();
    // True when every exported calibration file could be deleted.
    bool deleteExportedCalibrationFiles();
    // Loading and colouring on an allocated interface; what failed, or empty.
    Failure runLibrary(IQrlPointCloud& cloud, const std::string& sourceName, const std::string& outputFolder);
    // One format written by the library and put in place; what failed, or empty.
    Failure exportFormat(IQrlPointCloud& cloud, CloudFormat format, const std::string& name,
                         const std::string& outputFolder, int32_t applyTilt);
    // The exported grid (and its temperature log) moved to gridOutput; true when it was.
    bool keepGrid(const std::string& name, const std::string& gridOutput);
    NuboProgressCBDef progressRange(int32_t start, int32_t end);
    // Shows the step's label and lets pending events run.
    void announce(const char* label);
    std::string tempPath(const std::string& name) const;

    ConversionDriver& driver_;
    ConverterState& state_;
    OutputTarget private_;  // the private folder, whose files are for the library
    std::string staging_;   // the hidden folder in the output folder the library writes into
    std::array<std::string, 3> calibrationFiles_;  // entry names for cameras U, D, E
    bool calibrated_ = false;                      // a calibration file was handed over
    std::vector<std::string> exportedPictures_;    // name prefixes of the exported pictures
};
