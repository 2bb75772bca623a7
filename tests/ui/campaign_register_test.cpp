// Register on the Campaign tab: the list's archives registered through the driver's run into the
// folder chosen, with the same poses as the run gives on its own, one disc per station on the
// plan; the stop button ends the run with no report, no plan and nothing shown.
#include "app/driver/campaign_registration.h"
#include "app/ui/campaign_panel.h"
#include "app/ui/campaign_plan_view.h"
#include "app/ui/main_form.h"
#include "scripted_prompts.h"
#include "support/small_campaign.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "ui_test_registry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

// Two stations of the synthetic site, as the driver's own test of the run makes them.
QStringList writeTwoStations(const testing_support::TempDir& folder)
{
    const q4sim::CampaignSettings settings = testing_support::smallSiteCampaign(2);
    std::string error;
    if (q4sim::writeCampaign(settings, folder.path(), error) != q4sim::kWritten)
        return {};
    return {QString::fromStdString(folder.file("Station001.q4a")), QString::fromStdString(folder.file("Station002.q4a"))};
}

} // namespace

class CampaignRegisterTest : public QObject {
    Q_OBJECT

    testing_support::TempDir stations_;
    QStringList archives_;

    struct Window {
        ScriptedPrompts answers;
        TMainForm form{answers.prompts()};
        CampaignPanel* panel = form.findChild<CampaignPanel*>(QStringLiteral("pCampaign"));

        Window(const QStringList& archives, const QString& folder)
        {
            answers.filesToOpen = archives;
            answers.folder = folder;
            click("btnAddFile");
        }
        void click(const char* name) { form.findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }
    };

private slots:
    void initTestCase()
    {
        archives_ = writeTwoStations(stations_);
        QCOMPARE(archives_.size(), 2);
    }

    void registersAsTheDriversRunDoes()
    {
        testing_support::TempDir out, direct;
        Window w(archives_, QString::fromStdString(out.path()));
        w.click("btnRegister");
        const registration::CampaignResult& shown = w.panel->campaign();
        QCOMPARE(shown.stations.size(), size_t(2));
        QVERIFY(QFile::exists(QString::fromStdString(out.file(kRegistrationReportName))));
        QVERIFY(QFile::exists(QString::fromStdString(out.file(kRegistrationPlanName))));
        QVERIFY(w.answers.messages.isEmpty());

        const CampaignRegistrationRun run = runCampaignRegistration(
            testing_support::twoWorkers(),
            {{archives_[0].toStdString(), archives_[1].toStdString()}, direct.path(), {}, false, false},
            [](const CampaignRegistrationProgress&) { return true; });
        QCOMPARE(run.result.stations.size(), size_t(2));
        for (size_t i = 0; i < 2; ++i) {
            QCOMPARE(shown.stations[i].status, registration::StationStatus::Registered);
            QVERIFY2((shown.stations[i].pose - run.result.stations[i].pose).cwiseAbs().maxCoeff() < 1e-6,
                     shown.stations[i].name.c_str());
            QVERIFY(w.panel->plan()->markerPosition(int(i)).has_value());
        }
        QVERIFY(shown.stations[1].positionM.norm() > 1.0);
    }

    void stopLeavesNoFileAndShowsNothing()
    {
        testing_support::TempDir out;
        Window w(archives_, QString::fromStdString(out.path()));
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        // At the run's first look at pending events, as a press of the button would.
        QTimer::singleShot(0, &w.form, [&w] {
            auto* stop = w.form.findChild<QAbstractButton*>(QStringLiteral("btnStopLongOp"));
            if (stop->isVisible())
                stop->click();
        });
        w.click("btnRegister");
        QVERIFY(w.form.state().stopRequested);
        QVERIFY(w.panel->campaign().stations.empty());
        QVERIFY(QDir(QString::fromStdString(out.path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(w.form.findChild<QWidget*>(QStringLiteral("pProgress"))->isHidden());
    }
};

QRL_UI_TEST(CampaignRegisterTest);

#include "campaign_register_test.moc"
