// The Campaign tab: the archives of the main list registered by the driver's run into a folder
// the person chooses, with the progress panel and its stop button, and the result shown.
#include "app/ui/main_form.h"

#include "app/driver/campaign_registration.h"
#include "app/driver/file_types.h"
#include "app/ui/campaign_panel.h"

#include <QThread>

#include <algorithm>
#include <string>

void TMainForm::registerCampaign()
{
    CampaignRegistrationRequest request;
    for (const ListItem& item : lists_.mainList().items())
        if (item.tag == ftArchive)
            request.archives.push_back(item.path());
    if (request.archives.empty()) {
        ShowMessage("Add the station archives of the campaign to the list first.");
        return;
    }
    const std::string folder = ChooseFolder(state_.lastOutputFolder.empty() ? lists_.mainList().items().front().tagString
                                                                            : state_.lastOutputFolder);
    if (folder.empty())
        return;
    state_.lastOutputFolder = folder;
    request.outputFolder = folder;
    request.ignoreTilt = state_.options.ignoreTilt;
    request.ignoreGps = state_.options.ignoreGPS;

    ProgressState& progress = driver_.progress();
    progress.progressStart(true, "Registering the campaign...");
    QThread* windowThread = thread();
    const CampaignRegistrationRun run =
        runCampaignRegistration(driver_.workers(), request, [&](const CampaignRegistrationProgress& at) {
            // While registering the run's threads call; only the window's own may touch it.
            if (QThread::currentThread() != windowThread)
                return !state_.stopRequested;
            using Step = CampaignRegistrationProgress::Step;
            const int stations = std::max(at.stations, 1);
            if (at.step == Step::Reading)
                progress.progressStep((at.station * 1000 + at.permille) * 80 / (stations * 1000),
                                      "Reading " + at.name + "...");
            else
                progress.progressStep(at.step == Step::Registering ? 80 : 95,
                                      at.step == Step::Registering ? "Registering..." : "Writing the report...");
            progress.processPendingEvents();
            return !progress.stopRequested();
        });
    progress.progressStop();
    if (run.stopped) {
        pCampaign_->clear();
        return;
    }
    pCampaign_->setCampaign(run.result, {});
    std::string problems;
    for (const LeftOutStation& station : run.leftOut)
        problems += station.archive + ": left out: " + station.reason + "\n";
    for (const std::string& error : run.writeErrors)
        problems += error + "\n";
    if (!problems.empty())
        ShowMessage(problems);
}
