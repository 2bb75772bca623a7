// The lines a station worker sends its parent: a kind and tab-separated fields, with tabs,
// line ends and backslashes escaped so that any path or message fits on one line.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct WorkerEvent {
    std::string kind;
    std::vector<std::string> fields;
};

// "kind\tfield\t...\n"
std::string encodeWorkerEvent(const WorkerEvent& event);
// One line without its line end; nothing when it has no kind.
std::optional<WorkerEvent> decodeWorkerEvent(const std::string& line);

// Event kinds.
constexpr const char* kEventProgress = "progress"; // position, label
constexpr const char* kEventOutput = "output";     // path, bytes, points or empty
constexpr const char* kEventKept = "kept";         // path
constexpr const char* kEventFailed = "failed";     // item, reason[, code, result, errno] (ErrorRecord)
constexpr const char* kEventMessage = "message";   // text
constexpr const char* kEventGps = "gps";           // one line of the GPS coordinates file
