// Loads the named files into the shown window, selects the entry, shows the station tab or
// registers the campaign on its tab, then grabs and saves the window once the preview is there
// and ends the application.
#include "app/ui/screenshot_mode.h"

#include "app/ui/campaign_panel.h"
#include "app/ui/campaign_plan_view.h"
#include "app/ui/main_form.h"
#include "app/ui/station_panel.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

// Long enough for the window manager to map the window and the previews to be drawn.
constexpr int kSettleMs = 800;
// The station view converts and colours a whole station first; give up after this long.
constexpr int kStationPatienceMs = 120000;
constexpr QSize kStationWindow(1280, 800);

void selectEntry(TMainForm& form, const QString& name)
{
    auto* contents = form.findChild<QListWidget*>(QStringLiteral("lbQ4AContents"));
    if (contents == nullptr || name.isEmpty())
        return;
    const QList<QListWidgetItem*> found = contents->findItems(name, Qt::MatchFixedString);
    if (!found.isEmpty())
        contents->setCurrentItem(found.first());
}

void saveAndQuit(TMainForm& form, const QString& target)
{
    if (!form.grab().save(target, "PNG")) {
        std::fprintf(stderr, "QrlManager: could not write the screenshot %s\n", qPrintable(target));
        QApplication::exit(1);
        return;
    }
    QApplication::quit();
}

// Saves the window once the station view has its facts, looking again every few moments.
void saveWhenStationShown(TMainForm& form, const QString& target, int waitedMs)
{
    auto* panel = form.findChild<StationPanel*>(QStringLiteral("pStation"));
    if (panel != nullptr && panel->fact(QStringLiteral("Station")).isEmpty() && waitedMs < kStationPatienceMs) {
        QTimer::singleShot(kSettleMs, &form, [&form, target, waitedMs] {
            saveWhenStationShown(form, target, waitedMs + kSettleMs);
        });
        return;
    }
    // One more settling round, so the 3D view has drawn its points.
    QTimer::singleShot(kSettleMs, &form, [&form, target] { saveAndQuit(form, target); });
}

// Registers the listed archives into the folder on the Campaign tab, selects the second station
// so that the plan and the tables show a selection, and saves the window.
void saveCampaign(TMainForm& form, const QString& target, const QString& folder)
{
    auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("tabPreview"));
    auto* panel = form.findChild<CampaignPanel*>(QStringLiteral("pCampaign"));
    if (tabs == nullptr || panel == nullptr) {
        std::fprintf(stderr, "QrlManager: no Campaign tab\n");
        QApplication::exit(1);
        return;
    }
    tabs->setCurrentWidget(panel);
    form.registerCampaignInto(folder.toStdString());
    if (panel->campaign().stations.size() > 1) {
        panel->plan()->selectStation(1);
        emit panel->plan()->stationSelected(1);
    }
    QTimer::singleShot(kSettleMs, &form, [&form, target] { saveAndQuit(form, target); });
}

} // namespace

void scheduleScreenshotFromEnvironment(TMainForm& form)
{
    const QString target = qEnvironmentVariable("QRL_SCREENSHOT");
    if (target.isEmpty())
        return;
    const QStringList files = qEnvironmentVariable("QRL_SCREENSHOT_FILES").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    const QString entry = qEnvironmentVariable("QRL_SCREENSHOT_ENTRY");
    const bool station = qEnvironmentVariable("QRL_SCREENSHOT_VIEW") == QStringLiteral("station");
    const bool campaign = qEnvironmentVariable("QRL_SCREENSHOT_VIEW") == QStringLiteral("campaign");
    if (station || campaign)
        form.resize(kStationWindow);
    if (campaign) {
        const QString folder = qEnvironmentVariable("QRL_SCREENSHOT_OUTPUT");
        QTimer::singleShot(0, &form, [&form, files, target, folder] {
            form.addFiles(files);
            saveCampaign(form, target, folder);
        });
        return;
    }

    QTimer::singleShot(0, &form, [&form, files, entry, station] {
        form.addFiles(files);
        if (station) {
            auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("tabPreview"));
            if (tabs != nullptr)
                tabs->setCurrentIndex(1);
        } else {
            selectEntry(form, entry);
        }
    });
    if (station)
        saveWhenStationShown(form, target, 0);
    else
        QTimer::singleShot(kSettleMs, &form, [&form, target] { saveAndQuit(form, target); });
}
