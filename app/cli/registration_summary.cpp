// The summary table: fixed columns, numbers locale-free.
#include "app/cli/registration_summary.h"

#include "registration/fixed_text.h"

using registration::fixedText;

namespace {

std::string vector3(const Eigen::Vector3d& v, int decimals)
{
    return "[" + fixedText(v.x(), decimals) + ", " + fixedText(v.y(), decimals) + ", " + fixedText(v.z(), decimals) + "]";
}

} // namespace

std::string registrationSummary(const registration::CampaignResult& result)
{
    const auto padded = [](std::string text, size_t width) {
        return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
    };
    std::string table = padded("station", 16) + padded("status", 12) + padded("heading", 12) +
                        padded("position (m)", 34) + "reason\n";
    for (const registration::StationResult& s : result.stations) {
        const bool ok = s.status == registration::StationStatus::Registered;
        table += padded(s.name, 16) + padded(ok ? "registered" : "refused", 12) +
                 padded(ok ? fixedText(s.headingDeg, 4) : "-", 12) + padded(ok ? vector3(s.positionM, 4) : "-", 34) +
                 s.reason + "\n";
    }
    table += "\n" + padded("pair", 34) + padded("overlap", 9) + padded("rms (m)", 10) + padded("inliers", 9) + "\n";
    for (const registration::PairResult& p : result.pairs) {
        table += padded(result.stations[size_t(p.first)].name + " - " + result.stations[size_t(p.second)].name, 34) +
                 padded(fixedText(p.overlap * 100, 0) + " %", 9) + padded(fixedText(p.rmsM, 4), 10) +
                 padded(fixedText(p.inliers * 100, 0) + " %", 9) + (p.accepted ? "accepted" : "refused") +
                 (p.reason.empty() ? "" : ": " + p.reason) + "\n";
    }
    table += "loop error: " + fixedText(result.loopErrorM, 4) + " m\n";
    for (const std::string& note : result.notes)
        table += "note: " + note + "\n";
    return table;
}
