// Writing the registration's report as JSON by hand, numbers locale-free.
#include "app/driver/registration_report.h"

#include "app/driver/json_text.h"
#include "registration/fixed_text.h"

#include <cmath>

using registration::fixedText;

namespace {

std::string number(double value, int decimals)
{
    return std::isfinite(value) ? fixedText(value, decimals) : "null";
}

std::string vector3(const Eigen::Vector3d& v, int decimals)
{
    return "[" + number(v.x(), decimals) + ", " + number(v.y(), decimals) + ", " + number(v.z(), decimals) + "]";
}

std::string pose(const Eigen::Matrix4d& m)
{
    std::string text = "[";
    for (int r = 0; r < 4; ++r) {
        text += r ? ", [" : "[";
        for (int c = 0; c < 4; ++c)
            text += (c ? ", " : "") + number(m(r, c), 9);
        text += "]";
    }
    return text + "]";
}

bool registered(const registration::StationResult& s) { return s.status == registration::StationStatus::Registered; }

} // namespace

std::string registrationJson(const registration::CampaignResult& result, const std::vector<LeftOutStation>& leftOut)
{
    std::string json = "{\n  \"stations\": [";
    for (size_t i = 0; i < result.stations.size(); ++i) {
        const registration::StationResult& s = result.stations[i];
        json += i ? ",\n" : "\n";
        json += "    {\"name\": " + jsonString(s.name) + ", \"status\": \"" + (registered(s) ? "registered" : "refused") +
                "\", \"reason\": " + jsonString(s.reason);
        json += ", \"pose\": " + (registered(s) ? pose(s.pose) : "null");
        json += ", \"heading_deg\": " + (registered(s) || s.headingKnown ? number(s.headingDeg, 6) : "null");
        json += ", \"position_m\": " + (registered(s) ? vector3(s.positionM, 6) : "null");
        json += ", \"undetermined\": [";
        for (size_t k = 0; k < s.undetermined.size(); ++k)
            json += (k ? ", " : "") + vector3(s.undetermined[k], 3);
        json += "]}";
    }
    json += "\n  ],\n  \"pairs\": [";
    for (size_t i = 0; i < result.pairs.size(); ++i) {
        const registration::PairResult& p = result.pairs[i];
        json += i ? ",\n" : "\n";
        json += "    {\"stations\": [" + jsonString(result.stations[size_t(p.first)].name) + ", " +
                jsonString(result.stations[size_t(p.second)].name) + "], \"overlap\": " + number(p.overlap, 4) +
                ", \"points\": " + std::to_string(p.points) + ", \"rms_m\": " + number(p.rmsM, 6) +
                ", \"inliers\": " + number(p.inliers, 4) + ", \"accepted\": " + (p.accepted ? "true" : "false") +
                ", \"reason\": " + jsonString(p.reason) + ", \"spread\": {\"x_m\": " + number(p.spread.x, 6) +
                ", \"y_m\": " + number(p.spread.y, 6) + ", \"z_m\": " + number(p.spread.z, 6) +
                ", \"heading_deg\": " + number(p.spread.headingDeg, 6) + "}}";
    }
    json += "\n  ],\n  \"loop_error_m\": " + number(result.loopErrorM, 6) + ",\n  \"reference\": " +
            (result.reference >= 0 ? jsonString(result.stations[size_t(result.reference)].name) : "null") +
            ",\n  \"notes\": [";
    for (size_t i = 0; i < result.notes.size(); ++i)
        json += (i ? ", " : "") + jsonString(result.notes[i]);
    json += "],\n  \"left_out\": [";
    for (size_t i = 0; i < leftOut.size(); ++i)
        json += std::string(i ? "," : "") + "\n    {\"archive\": " + jsonString(leftOut[i].archive) +
                ", \"reason\": " + jsonString(leftOut[i].reason) + "}";
    return json + (leftOut.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
