// Register on the Campaign tab: the list's archives registered through the driver's run into the
// folder chosen, with the same poses as the run gives on its own, one disc per station on the
// plan; the stop button ends the run with no report, no plan and nothing shown, also while the
// run's threads register, and leaves no thread of the run behind.
#include "app/driver/campaign_registration.h"
#include "app/ui/campaign_plan_view.h"
#include "campaign_window.h"
#include "support/small_campaign.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "ui_test_registry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

// Two stations of the synthetic site, as the driver's own test of the run makes them.
// The threads of this process.
int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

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

private slots:
    void initTestCase()
    {
        archives_ = writeTwoStations(stations_);
        QCOMPARE(archives_.size(), 2);
    }

    void registersAsTheDriversRunDoes()
    {
        testing_support::TempDir out, direct;
        CampaignWindow w(archives_, QString::fromStdString(out.path()));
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
        CampaignWindow w(archives_, QString::fromStdString(out.path()));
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

    void stopWhileRegisteringLeavesNoThreadAndNoFile()
    {
        testing_support::TempDir out;
        CampaignWindow w(archives_, QString::fromStdString(out.path()));
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        auto* label = w.form.findChild<QLabel*>(QStringLiteral("lblProgress"));
        auto* stop = w.form.findChild<QAbstractButton*>(QStringLiteral("btnStopLongOp"));
        // The window answers while the run's threads register: its stop goes in then.
        QString stoppedAt;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &w.form, [&] {
            if (stoppedAt.isEmpty() && stop->isVisible() && label->text() == QStringLiteral("Registering...")) {
                stoppedAt = label->text();
                stop->click();
            }
        });
        watch.start(2);
        const int threadsBefore = threadCount();
        w.click("btnRegister");
        watch.stop();
        QCOMPARE(stoppedAt, QStringLiteral("Registering..."));
        QVERIFY(w.form.state().stopRequested);
        QCOMPARE(threadCount(), threadsBefore);
        QVERIFY(w.panel->campaign().stations.empty());
        QVERIFY(QDir(QString::fromStdString(out.path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(w.form.findChild<QWidget*>(QStringLiteral("pProgress"))->isHidden());
    }
};

QRL_UI_TEST(CampaignRegisterTest);

#include "campaign_register_test.moc"
