// The registration's report, OUT/registration.json.
#pragma once

#include "registration/registration.h"

#include <string>

// The JSON text: stations (name, status, reason, pose, heading_deg, position_m, undetermined),
// pairs (stations, overlap, points, rms_m, inliers, accepted, reason, spread), loop_error_m,
// reference and notes. Numbers a refused station does not have are null.
std::string registrationJson(const registration::CampaignResult& result);
