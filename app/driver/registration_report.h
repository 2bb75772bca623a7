// The registration's report, OUT/registration.json.
#pragma once

#include "registration/registration.h"

#include <string>
#include <vector>

// An archive that could not be read for the registration, and why.
struct LeftOutStation {
    std::string archive;
    std::string reason;
};

// The JSON text: stations (name, status, reason, pose, heading_deg, position_m, undetermined),
// pairs (stations, overlap, points, rms_m, inliers, accepted, reason, spread), loop_error_m,
// reference, notes and left_out (archive, reason). Numbers a refused station does not have are
// null.
std::string registrationJson(const registration::CampaignResult& result, const std::vector<LeftOutStation>& leftOut);
