// The registration's top-down plan: the registered stations' thinned points in grey, each
// station a red disc with a line towards its heading, accepted pairs linked in a colour from
// green (small residual) to red (large).
#pragma once

#include "platform/picture_files.h"
#include "registration/registration.h"

// The disc's colour, so that readers of the picture can find the stations.
constexpr uint8_t kPlanStationColour[3] = {220, 30, 30};

platform::RgbImage drawRegistrationPlan(const registration::CampaignResult& result, int width = 1200);
