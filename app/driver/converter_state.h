// State the converter keeps for the life of its window (or of one batch run).
#pragma once

#include "app/driver/output_formats.h"
#include "app/driver/output_name_claims.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// Answers to the overwrite question; the same numbers the question's dialog returns.
enum OverwriteAnswer { owCancel = 2, owYes = 6, owNo = 7, owNoToAll = 13, owYesToAll = 14 };

// What the rest of a run answers without asking: nothing yet, or a "to all" answer (qrlconvert's
// --keep-existing starts its run with "no to all").
enum class OverwriteForRun { Ask, ReplaceAll, KeepAll };

// The choices of the option controls: the two radio groups and the check boxes.
struct ConverterOptions {
    CloudFormat cloudFormat = CloudFormat::Q4S;
    ImageFormat imageFormat = ImageFormat::Jpeg;
    bool ignoreGPS = false;
    bool ignoreTilt = false;
    bool preview = true;
    bool writeTempLog = true;
    // Enabled states the point-cloud format imposes; the GPS choice counts only while enabled.
    bool ignoreGPSEnabled = true;
    bool ignoreTiltEnabled = true;
    bool imageJpegEnabled = true;
    bool imagePngEnabled = true;
    bool imageTiffEnabled = true;
    // Formats written besides cloudFormat from the same conversion of each raw scan; the
    // command-line converter asks for several at once, the window for one.
    std::vector<CloudFormat> moreCloudFormats;
    bool writePictures = true;      // camera images are developed into the output folder
    bool backupReplacedOutputs = true; // a library output replacing a file keeps it as ".bak"
    OutputNaming naming = OutputNaming::Classic;
    bool levelTextLists = false;    // the X,Y,Z(,I) lists levelled by the scan's tilt as the library's outputs
    // Every point output placed in a campaign's frame: a row-major 4 x 4 rigid motion taking the
    // station's levelled points there (the unlevelled ones with ignoreTilt), as registered.
    std::optional<std::array<double, 16>> campaignPose = std::nullopt;
};

struct ConverterState {
    std::string lastOutputFolder;
    OverwriteForRun overwriteDecision = OverwriteForRun::Ask;
    bool batchMode = false; // never asks: no folder dialog, outputs replaced
    std::optional<std::vector<std::string>> gpsLines;         // absent until a run starts
    bool stopRequested = false;
    int progressDepth = 0; // nesting of progress starts
    OutputNameClaims nameClaims;  // names shared with other processes writing into the same folder
    ConverterOptions options;
};
