// The batch command line: file, output folder and an optional format keyword.
#pragma once

#include "app/driver/converter_state.h"

#include <string>
#include <vector>

struct BatchRequest {
    std::string file;
    std::string outputFolder;
    std::string keyword; // upper-cased; "LAS" when the argument is missing or empty
};

// Two or more arguments ask for a batch run; fewer open the window.
bool isBatchCommandLine(const std::vector<std::string>& arguments);

enum class CommandLineKind { Help, Version, UsageError, Batch, Window };
struct CommandLineRequest {
    CommandLineKind kind = CommandLineKind::Window;
    std::string file;  // the window's file to list, when one was named
    std::string error; // for a usage error
};
// What the arguments ask for: "--help", "-h" or "/?" anywhere, or "--version", answer without a
// window; at most file, folder and format besides the support switches.
CommandLineRequest classifyCommandLine(const std::vector<std::string>& arguments);
BatchRequest batchRequestFromArguments(const std::vector<std::string>& arguments);

// Enters batch mode and selects the request's format. False, with the
// state's format untouched, when the keyword names no format.
bool applyBatchRequest(ConverterState& state, const BatchRequest& request);

// The keywords in table order, for messages: "Q4S, XYZ, ...".
std::string knownFormatKeywords();
