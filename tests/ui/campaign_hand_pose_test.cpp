// A station the registration refuses (its GPS fix 30 m off rules out every true start) is marked
// in the table and has no disc; placed by hand on the plan, dragged near where it stands and
// turned by dragging with the right button, it is registered again from there into the same
// folder, at its true place.
#include "app/driver/campaign_registration.h"
#include "app/ui/campaign_plan_view.h"
#include "app/ui/campaign_tables.h"
#include "campaign_window.h"
#include "support/small_campaign.h"
#include "support/temp_dir.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"
#include "ui_test_registry.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

double headingDeg(const Eigen::Matrix4d& pose) { return std::atan2(pose(1, 0), pose(0, 0)) * 180 / std::numbers::pi; }

double angleBetween(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

void send(QWidget* widget, QEvent::Type type, const QPointF& at, Qt::MouseButton button)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag in small steps, as a hand moves.
void drag(QWidget* widget, const QPointF& from, const QPointF& to, Qt::MouseButton button)
{
    send(widget, QEvent::MouseButtonPress, from, button);
    for (int step = 1; step <= 10; ++step)
        send(widget, QEvent::MouseMove, from + (to - from) * step / 10.0, button);
    send(widget, QEvent::MouseButtonRelease, to, button);
}

} // namespace

class CampaignHandPoseTest : public QObject {
    Q_OBJECT

    testing_support::TempDir stations_;
    Eigen::Matrix4d expected_;  // the second station in the first one's frame

private slots:
    void initTestCase()
    {
        q4sim::CampaignSettings settings = testing_support::smallSiteCampaign(2);
        settings.origin = {true, 46.5, 6.6, 400};
        std::string error;
        QVERIFY(q4sim::writeCampaign(settings, stations_.path(), error) == q4sim::kWritten);
        std::vector<q4sim::PlacedStation> placed;
        QVERIFY(q4sim::placeStations(settings, settings.station.scan.scene, placed) == nullptr);
        expected_ = testing_support::levelledPose(placed[0].pose).inverse() * testing_support::levelledPose(placed[1].pose);
        // The second station written again with its receiver's fix 30 m north of where it stood.
        q4sim::StationSettings second = settings.station;
        second.name = placed[1].name;
        second.scan.pose = placed[1].pose;
        second.scan.seed = placed[1].seed;
        second.scan.gps = placed[1].gps;
        second.scan.gps.latitude += 30.0 / 111195.0;
        QCOMPARE(q4sim::writeStationFile(second, stations_.file("Station002.q4a").c_str()), q4sim::kWritten);
    }

    void refusedStationPlacedByHandIsRegistered()
    {
        testing_support::TempDir out;
        CampaignWindow w({QString::fromStdString(stations_.file("Station001.q4a")),
                          QString::fromStdString(stations_.file("Station002.q4a"))},
                         QString::fromStdString(out.path()));
        CampaignPanel* panel = w.panel;
        // The plan as large as on a screen, so that a pixel of a drag is a few centimetres.
        w.form.resize(1280, 800);
        w.form.findChild<QTabWidget*>(QStringLiteral("tabPreview"))->setCurrentWidget(panel);
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        ScriptedPrompts& answers = w.answers;
        const auto button = [&w](const char* name) { return w.button(name); };
        button("btnRegister")->click();
        QCOMPARE(answers.foldersOffered.size(), 1);
        const registration::CampaignResult& first = panel->campaign();
        QCOMPARE(first.stations.size(), size_t(2));
        QCOMPARE(first.stations[0].status, registration::StationStatus::Registered);
        QCOMPARE(first.stations[1].status, registration::StationStatus::Refused);
        QCOMPARE(panel->tables()->stations()->item(1, 0)->foreground().color(), refusedRowColour());
        CampaignPlanView* plan = panel->plan();
        QVERIFY(!plan->markerPosition(1));
        QVERIFY(!button("btnRegisterAgain")->isEnabled());

        // Only a refused station is placed by hand.
        panel->tables()->stations()->setCurrentCell(0, 0);
        QVERIFY(!button("btnPlaceStation")->isEnabled());
        panel->tables()->stations()->setCurrentCell(1, 0);
        QVERIFY(button("btnPlaceStation")->isEnabled());
        button("btnPlaceStation")->click();
        QVERIFY(plan->markerPosition(1).has_value());
        QVERIFY(button("btnRegisterAgain")->isEnabled());

        // Dragged to 0.6 m and 0.4 m off where it stands, and turned to 5 degrees off its heading.
        const Eigen::Vector2d target = expected_.block<2, 1>(0, 3) + Eigen::Vector2d(0.6, -0.4);
        drag(plan, *plan->markerPosition(1), plan->toWidget(target.x(), target.y()), Qt::LeftButton);
        const double turnDeg = headingDeg(expected_) + 5 - headingDeg(*plan->handPose(1));
        const QPointF at = *plan->markerPosition(1);
        drag(plan, at, at - QPointF(turnDeg / 0.5, 0), Qt::RightButton);
        const Eigen::Matrix4d hand = *plan->handPose(1);
        QVERIFY2((hand.block<2, 1>(0, 3) - target).norm() < 0.1, qPrintable(QString::number((hand.block<2, 1>(0, 3) - target).norm())));
        QVERIFY2(angleBetween(headingDeg(hand), headingDeg(expected_) + 5) < 1.0, qPrintable(QString::number(headingDeg(hand))));

        button("btnRegisterAgain")->click();
        // Into the same folder without asking again, with the same reference.
        QCOMPARE(answers.foldersOffered.size(), 1);
        const registration::CampaignResult& again = panel->campaign();
        QCOMPARE(again.reference, 0);
        QVERIFY2(again.stations[1].status == registration::StationStatus::Registered,
                 (again.stations[1].reason + "; pair: " + (again.pairs.empty() ? "none" : again.pairs[0].reason)).c_str());
        const Eigen::Matrix4d& pose = again.stations[1].pose;
        QVERIFY2((pose.topRightCorner<3, 1>() - expected_.topRightCorner<3, 1>()).norm() < 0.01,
                 qPrintable(QString::number((pose.topRightCorner<3, 1>() - expected_.topRightCorner<3, 1>()).norm())));
        QVERIFY(angleBetween(headingDeg(pose), headingDeg(expected_)) < 0.05);
        QVERIFY(plan->markerPosition(1).has_value());
        QVERIFY(!plan->handPose(1));
        QFile report(QString::fromStdString(out.file(kRegistrationReportName)));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(report.readAll().contains("{\"name\": \"Station002\", \"status\": \"registered\""));
        QVERIFY(answers.messages.isEmpty());
    }
};

QRL_UI_TEST(CampaignHandPoseTest);

#include "campaign_hand_pose_test.moc"
