// The campaign's plan and tables from a small result: one disc per placed station at its place
// (the plan's scale the same across and up, north up), none for a refused one, a click selecting
// the station under it, and refused stations and pairs marked in the tables.
#include "app/ui/campaign_plan_view.h"
#include "app/ui/campaign_tables.h"
#include "ui_test_registry.h"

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
};

QRL_UI_TEST(CampaignViewTest);

#include "campaign_view_test.moc"
