// qrlconvert --register's summary table on the terminal.
#pragma once

#include "registration/registration.h"

#include <string>

// One line per station and per pair, for a person.
std::string registrationSummary(const registration::CampaignResult& result);
