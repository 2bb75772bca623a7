// What the conversion of one input gave: its outputs, the outputs it kept, its errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OutputRecord {
    std::string path;
    std::optional<uint64_t> bytes;
    std::optional<uint64_t> points; // point clouds only
};

// The codes of the report's errors: an input that cannot be converted, an output folder that
// cannot be made, a conversion that failed, an output that could not be created or written, a
// worker that could not start or ended abnormally.
constexpr const char* kErrorInput = "input";
constexpr const char* kErrorOutputFolder = "output-folder";
constexpr const char* kErrorConversion = "conversion";
constexpr const char* kErrorWrite = "write";
constexpr const char* kErrorWorker = "worker";

struct ErrorRecord {
    std::string code;   // a short name: input, output-folder, conversion, write, worker
    std::string item;   // the file or archive entry it concerns
    std::string reason; // for a person; a write failure ends with the system's reason
    std::optional<int64_t> result;     // the code the failing conversion or call answered
    std::optional<int> systemError;    // the system's error number
};

struct InputResult {
    std::string input;
    std::string outputFolder;
    std::vector<OutputRecord> outputs;
    std::vector<std::string> kept; // existing outputs left as they were
    std::vector<ErrorRecord> errors;
    std::vector<std::string> gpsLines;
    double seconds = 0;
    bool stopped = false; // a signal ended the conversion before the input was done

    bool failed() const { return !errors.empty(); }
};
