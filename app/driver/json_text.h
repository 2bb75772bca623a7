// JSON text written by hand: the reports of qrlconvert and of the campaign registration.
#pragma once

#include <string>

// The text as a JSON string with its quotes.
std::string jsonString(const std::string& text);
