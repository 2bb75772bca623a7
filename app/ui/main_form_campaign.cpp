// The Campaign tab: the archives of the main list registered by the driver's run into a folder
// the person chooses, with the progress panel and its stop button, and the result shown.
#include "app/ui/main_form.h"

#include "app/driver/campaign_clouds.h"
#include "app/driver/campaign_registration.h"
#include "app/driver/file_types.h"
#include "app/ui/campaign_panel.h"
#include "app/ui/progress_panel.h"

#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

// The run's progress as the panel shows it: reading takes the first 80 %.
void showRunProgress(ProgressState& progress, const CampaignRegistrationProgress& at)
{
    using Step = CampaignRegistrationProgress::Step;
    const int stations = std::max(at.stations, 1);
    if (at.step == Step::Reading)
        progress.progressStep((at.station * 1000 + std::max(at.permille, 0)) * 80 / (stations * 1000),
                              "Reading " + at.name + "...");
    else
        progress.progressStep(at.step == Step::Registering ? 80 : 95,
                              at.step == Step::Registering ? "Registering..." : "Writing the report...");
}

} // namespace

// The run goes on a thread of its own while the window's events run, so the stop button is
// heard in every step, the registering on the run's threads too: the button sets a flag the
// run's observer reads, and the observer hands each progress to the window as a queued call.
CampaignRegistrationRun TMainForm::runRegistrationBeside(const CampaignRegistrationRequest& request)
{
    ProgressState& progress = driver_.progress();
    std::atomic<bool> stop = false;
    CampaignRegistrationRun run;
    QEventLoop waiting;
    {
        // Calls still queued for the relay when it goes are dropped with it.
        QObject relay;
        connect(pProgress_, &TProgressPanel::stopClicked, &relay, [&stop] { stop = true; });
        std::thread runner([&] {
            run = runCampaignRegistration(driver_.workers(), request, [&](const CampaignRegistrationProgress& at) {
                QMetaObject::invokeMethod(&relay, [&progress, at] { showRunProgress(progress, at); },
                                          Qt::QueuedConnection);
                return !stop.load();
            });
            QMetaObject::invokeMethod(&relay, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
        });
        waiting.exec();
        runner.join();
    }
    if (stop)
        progress.requestStop();
    return run;
}

void TMainForm::registerCampaign() { registerStations({}); }

void TMainForm::registerCampaignInto(const std::string& folder) { registerStations(folder); }

void TMainForm::registerCampaignAgain()
{
    const registration::CampaignResult& shown = pCampaign_->campaign();
    if (shown.reference >= 0 && shown.reference < int(shown.stations.size()))
        registerStations(state_.lastOutputFolder, shown.stations[size_t(shown.reference)].name,
                         pCampaign_->startingPoses());
}

void TMainForm::registerStations(const std::string& into, const std::string& reference,
                                 const std::vector<std::pair<std::string, Eigen::Matrix4d>>& startingPoses)
{
    // One run at a time: the window keeps answering while one goes on.
    if (driver_.progress().panel().visible)
        return;
    CampaignRegistrationRequest request;
    for (const ListItem& item : lists_.mainList().items())
        if (item.tag == ftArchive)
            request.archives.push_back(item.path());
    if (request.archives.empty()) {
        ShowMessage("Add the station archives of the campaign to the list first.");
        return;
    }
    const std::string folder =
        !into.empty() ? into
                      : ChooseFolder(state_.lastOutputFolder.empty() ? lists_.mainList().items().front().tagString
                                                                     : state_.lastOutputFolder);
    if (folder.empty())
        return;
    state_.lastOutputFolder = folder;
    request.outputFolder = folder;
    request.reference = reference;
    request.startingPoses = startingPoses;
    request.ignoreTilt = state_.options.ignoreTilt;
    request.ignoreGps = state_.options.ignoreGPS;
    ProgressState& progress = driver_.progress();
    progress.progressStart(true, "Registering the campaign...");
    const CampaignRegistrationRun run = runRegistrationBeside(request);
    if (run.stopped) {
        progress.progressStop();
        pCampaign_->clear();
        return;
    }
    // A stop while colouring leaves the stations not reached in their own colours.
    std::vector<CampaignStationCloud> clouds;
    colourCampaignClouds(driver_.workers(), run, progress, driver_.nuboAlloc(), clouds);
    progress.progressStop();
    pCampaign_->setCampaign(run.result, std::move(clouds));
    std::string problems;
    for (const LeftOutStation& station : run.leftOut)
        problems += station.archive + ": left out: " + station.reason + "\n";
    for (const std::string& error : run.writeErrors)
        problems += error + "\n";
    if (!problems.empty())
        ShowMessage(problems);
}
