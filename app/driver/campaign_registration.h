// A campaign's registration run, without a command line or a window: each station archive's
// scan read into a levelled grid, the stations registered on the run's threads, and the report
// and the plan written into the output folder. qrlconvert --register and the window both run it.
#pragma once

#include "app/driver/registration_report.h"
#include "platform/workers.h"
#include "registration/registration.h"

#include <functional>
#include <string>
#include <vector>

// File names of the registration's outputs in the output folder.
constexpr const char* kRegistrationReportName = "registration.json";
constexpr const char* kRegistrationPlanName = "registration.png";

struct CampaignRegistrationRequest {
    std::vector<std::string> archives;  // a station is named after its file without the extension
    std::string outputFolder;           // must exist
    std::string reference;              // the campaign frame's station; empty: the first registered
    bool ignoreTilt = false;            // as if no station had tilt data: 6 degrees of freedom
    bool ignoreGps = false;
    // Stations placed by hand (levelled station -> one common frame), by name: see registration::Options.
    std::vector<std::pair<std::string, Eigen::Matrix4d>> startingPoses{};
};

// Where the run is: reading station `station` (0-based) of `stations`, `permille` through its
// scan; then registering (station == stations); then writing the outputs.
struct CampaignRegistrationProgress {
    enum class Step { Reading, Registering, Writing };
    Step step = Step::Reading;
    int station = 0;
    int stations = 0;
    int permille = 0;
    std::string name;  // the station being read
};

// Told where the run is; false asks it to stop. Called on the caller's thread while reading and
// writing, and on the run's threads (one at a time) while registering.
using CampaignRegistrationObserver = std::function<bool(const CampaignRegistrationProgress& progress)>;

struct CampaignRegistrationRun {
    registration::CampaignResult result;  // the stations read, in the request's order
    std::vector<std::string> stationArchives;  // the archive each of result.stations was read from
    std::vector<LeftOutStation> leftOut;  // archives that could not be read, with why
    std::vector<std::string> writeErrors; // outputs that could not be written, with why
    bool stopped = false;                 // the observer asked to stop: nothing was written

    // Every archive read, every station registered and every output written.
    bool complete() const;
};

// Runs the registration of the request's archives. Never throws.
CampaignRegistrationRun runCampaignRegistration(platform::Workers& workers, const CampaignRegistrationRequest& request,
                                                const CampaignRegistrationObserver& observer);
