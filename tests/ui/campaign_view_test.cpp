// The campaign's plan and tables from a small result: one disc per placed station at its place
// (the plan's scale the same across and up, north up), none for a refused one, a click selecting
// the station under it, refused stations and pairs marked in the tables, the 3D view's points
// placed by each station's pose in their colours or the station's, and the tab keeping plan and table on the same station.
#include "app/ui/campaign_panel.h"
#include "app/ui/campaign_plan_view.h"
#include "app/ui/campaign_points.h"
#include "app/ui/campaign_tables.h"
#include "ui_test_registry.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <cmath>

namespace {

registration::StationResult station(const char* name, double x, double y, double headingDeg, bool registered)
{
    registration::StationResult s;
    s.name = name;
    s.status = registered ? registration::StationStatus::Registered : registration::StationStatus::Refused;
    s.positionM = Eigen::Vector3d(x, y, 0);
    s.headingDeg = headingDeg;
    s.reason = registered ? "" : "no overlap with any other station";
    return s;
}

// Three stations of an L-shaped site and one refused, two accepted pairs and a refused one.
registration::CampaignResult smallCampaign()
{
    registration::CampaignResult c;
    c.stations = {station("S1", 0, 0, 0, true), station("S2", 8, 0, 90, true), station("S3", 8, 6, -45, true),
                  station("S4", 0, 0, 0, false)};
    registration::PairResult a;
    a.first = 0, a.second = 1, a.accepted = true, a.rmsM = 0.001, a.overlap = 0.6;
    registration::PairResult b = a;
    b.first = 1, b.second = 2, b.rmsM = 0.02;
    registration::PairResult refused = a;
    refused.first = 0, refused.second = 3, refused.accepted = false, refused.reason = "too little overlap";
    c.pairs = {a, b, refused};
    for (int i = 0; i <= 80; ++i)
        c.planPoints.push_back(Eigen::Vector3f(-1.0f + i * 0.125f, -1.0f, 0.0f));
    return c;
}

} // namespace

class CampaignViewTest : public QObject {
    Q_OBJECT

private slots:
    void oneDiscPerPlacedStationWhereItStands()
    {
        CampaignPlanView plan;
        plan.resize(500, 400);
        plan.setCampaign(smallCampaign());
        const QPointF s1 = *plan.markerPosition(0), s2 = *plan.markerPosition(1), s3 = *plan.markerPosition(2);
        QVERIFY(!plan.markerPosition(3));
        // East to the right, north up, one scale: 8 m across and 6 m up.
        QCOMPARE(s1.y(), s2.y());
        QCOMPARE(s2.x(), s3.x());
        QVERIFY(s2.x() > s1.x() && s3.y() < s2.y());
        QVERIFY(std::abs((s2.x() - s1.x()) / (s2.y() - s3.y()) - 8.0 / 6.0) < 1e-9);

        const QImage image = plan.grab().toImage();
        for (const QPointF& at : {s1, s2, s3}) {
            const QColor centre = image.pixelColor(at.toPoint());
            QVERIFY2(centre.red() > 180 && centre.green() < 80, qPrintable(centre.name()));
        }
        // Away from the discs the plan is not red.
        const QColor between = image.pixelColor(((s1 + s3) / 2).toPoint());
        QVERIFY2(between.red() < 180 || between.green() > 80, qPrintable(between.name()));
    }

    void pairLinksColouredByResidual()
    {
        QCOMPARE(residualColour(0), QColor(40, 180, 40));
        QCOMPARE(residualColour(0.05), QColor(240, 30, 40));
        CampaignPlanView plan;
        plan.resize(500, 400);
        plan.setCampaign(smallCampaign());
        const QImage image = plan.grab().toImage();
        const auto midway = [&](int a, int b) {
            return image.pixelColor(((*plan.markerPosition(a) + *plan.markerPosition(b)) / 2).toPoint());
        };
        QVERIFY2(midway(0, 1).green() > 150, qPrintable(midway(0, 1).name()));
        QVERIFY2(midway(1, 2).red() > 200 && midway(1, 2).green() < 60, qPrintable(midway(1, 2).name()));
    }

    void clickSelectsTheStationUnderIt()
    {
        CampaignPlanView plan;
        plan.resize(500, 400);
        plan.setCampaign(smallCampaign());
        QSignalSpy selected(&plan, &CampaignPlanView::stationSelected);
        QTest::mouseClick(&plan, Qt::LeftButton, Qt::NoModifier, (*plan.markerPosition(2) + QPointF(3, 2)).toPoint());
        QCOMPARE(plan.selectedStation(), 2);
        QTest::mouseClick(&plan, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(plan.selectedStation(), -1);
        QCOMPARE(selected.size(), 2);
        QCOMPARE(selected.at(0).at(0).toInt(), 2);
    }

    void tablesMarkTheRefused()
    {
        CampaignTables tables;
        tables.setCampaign(smallCampaign());
        QTableWidget* stations = tables.stations();
        QCOMPARE(stations->rowCount(), 4);
        QCOMPARE(stations->item(1, 0)->text(), QStringLiteral("S2"));
        QCOMPARE(stations->item(1, 3)->text(), QStringLiteral("8.000, 0.000, 0.000"));
        QCOMPARE(stations->item(3, 1)->text(), QStringLiteral("refused"));
        QCOMPARE(stations->item(3, 4)->text(), QStringLiteral("no overlap with any other station"));
        for (int row = 0; row < 4; ++row)
            QCOMPARE(stations->item(row, 0)->foreground().color() == refusedRowColour(), row == 3);

        QTableWidget* pairs = tables.pairs();
        QCOMPARE(pairs->rowCount(), 3);
        QCOMPARE(pairs->item(1, 3)->text(), QStringLiteral("20.00"));
        QCOMPARE(pairs->item(2, 5)->text(), QStringLiteral("refused"));
        QCOMPARE(pairs->item(2, 0)->foreground().color(), refusedRowColour());
        QVERIFY(pairs->item(0, 0)->foreground().color() != refusedRowColour());
    }

    void stationPointsPlacedByTheirPoses()
    {
        registration::CampaignResult campaign = smallCampaign();
        // S2 turned a quarter turn and moved 8 m east.
        campaign.stations[1].pose << 0, -1, 0, 8, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
        campaign.stations[2].pose(0, 3) = 8;
        campaign.stations[2].pose(1, 3) = 6;
        // S3's point coloured from its pictures.
        const std::vector<CampaignStationCloud> points = {
            {{{1, 0, 0}}, {}}, {{{1, 0, 0}, {0, 2, 1}}, {}}, {{{0, 0, 0}}, {{7, 8, 9}}}, {{{5, 5, 5}}, {}}};
        const std::vector<StationPoint> all = campaignViewPoints(campaign, points, {true, true, true, true}, false);
        // The refused station's point is left out.
        QCOMPARE(all.size(), size_t(4));
        const auto at = [](const StationPoint& p) { return Eigen::Vector3f(p.x, p.y, p.z); };
        QVERIFY(at(all[0]).isApprox(Eigen::Vector3f(1, 0, 0)));
        QVERIFY(at(all[1]).isApprox(Eigen::Vector3f(8, 1, 0)));
        QVERIFY(at(all[2]).isApprox(Eigen::Vector3f(6, 0, 1)));
        QVERIFY(at(all[3]).isApprox(Eigen::Vector3f(8, 6, 0)));
        QCOMPARE(all[1].cell, 1u);
        QCOMPARE(all[1].r, stationColour(1)[0]);
        QVERIFY(stationColour(0) != stationColour(1));
        QCOMPARE((std::array<uint8_t, 3>{all[3].r, all[3].g, all[3].b}), (std::array<uint8_t, 3>{7, 8, 9}));
        const std::vector<StationPoint> byStation = campaignViewPoints(campaign, points, {true, true, true, true}, true);
        QCOMPARE((std::array<uint8_t, 3>{byStation[3].r, byStation[3].g, byStation[3].b}), stationColour(2));

        // Cut below the ceilings: S2's point a metre up is left out; the cut lies above the highest scanner.
        campaign.stations[2].positionM.z() = 0.4;
        QCOMPARE(ceilingCut(campaign), 1.0f);
        const std::vector<StationPoint> cut = campaignViewPoints(campaign, points, {true, true, true, true}, false, 0.9f);
        QCOMPARE(cut.size(), size_t(3));
        for (const StationPoint& p : cut)
            QVERIFY(p.z < 0.9f);

        const std::vector<StationPoint> withoutS2 = campaignViewPoints(campaign, points, {true, false, true, true}, false);
        QCOMPARE(withoutS2.size(), size_t(2));
        for (const StationPoint& p : withoutS2)
            QVERIFY(p.cell != 1);
    }

    void tabKeepsPlanAndTableOnOneStation()
    {
        CampaignPanel panel;
        panel.resize(900, 600);
        panel.setCampaign(smallCampaign(), std::vector<CampaignStationCloud>(4));
        CampaignPlanView* plan = panel.plan();
        QTableWidget* stations = panel.tables()->stations();
        QTest::mouseClick(plan, Qt::LeftButton, Qt::NoModifier, plan->markerPosition(1)->toPoint());
        QCOMPARE(stations->currentRow(), 1);
        stations->setCurrentCell(2, 0);
        QCOMPARE(plan->selectedStation(), 2);

        // The refused station cannot be shown in 3D; the others are, and can be hidden.
        auto* list = panel.findChild<QListWidget*>(QStringLiteral("lbCampaignStations"));
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QVERIFY(!(list->item(3)->flags() & Qt::ItemIsEnabled));
        panel.setStationShown(0, false);
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
    }
};

QRL_UI_TEST(CampaignViewTest);

#include "campaign_view_test.moc"
