// The Campaign tab's 3D view on a real display: every placed station drawn in its own colour in
// the campaign frame, and hiding a station takes its colour out of the picture, the view kept;
// after the window's Register of a small synthetic campaign the stations are in the picture, each
// marked with its name where it stands.
#include "app/ui/campaign_panel.h"
#include "app/ui/campaign_points.h"
#include "app/ui/point_cloud_view.h"
#include "campaign_window.h"
#include "support/small_campaign.h"
#include "support/temp_dir.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "ui_test_registry.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTest>

namespace {

// A wall of points 3 m to the station's +y, 6 m wide and 3 m high.
std::vector<Eigen::Vector3f> wall()
{
    std::vector<Eigen::Vector3f> points;
    for (int i = -60; i <= 60; ++i)
        for (int j = -15; j <= 15; ++j)
            points.emplace_back(i * 0.05f, 3.0f, j * 0.1f);
    return points;
}

registration::CampaignResult twoStations()
{
    registration::CampaignResult campaign;
    campaign.stations.resize(2);
    for (int i = 0; i < 2; ++i) {
        campaign.stations[size_t(i)].name = i == 0 ? "S1" : "S2";
        campaign.stations[size_t(i)].status = registration::StationStatus::Registered;
    }
    // The second station's wall stands behind the first one's, in the campaign's -y.
    campaign.stations[1].pose(1, 1) = -1;
    campaign.stations[1].pose(0, 0) = -1;
    return campaign;
}

int pixelsOf(const QImage& image, std::array<uint8_t, 3> colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) == colour[0] && qGreen(p) == colour[1] && qBlue(p) == colour[2];
        }
    return count;
}

} // namespace

class CampaignTabTest : public QObject {
    Q_OBJECT

private slots:
    void hidingAStationTakesItOutOfThePicture()
    {
        CampaignPanel panel;
        panel.resize(900, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        PointCloudView* cloud = panel.cloud();
        QVERIFY(cloud != nullptr);
        panel.setCampaign(twoStations(), {{wall(), {}}, {wall(), {}}});
        // From above, so that both walls are in sight.
        cloud->orbit(0, 60);
        cloud->zoom(3);
        const QImage both = cloud->grabFramebuffer();
        const int first = pixelsOf(both, stationColour(0)), second = pixelsOf(both, stationColour(1));
        QVERIFY2(first > 200 && second > 200, qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));

        panel.setStationShown(1, false);
        const QImage one = cloud->grabFramebuffer();
        QCOMPARE(pixelsOf(one, stationColour(1)), 0);
        QVERIFY(pixelsOf(one, stationColour(0)) >= first);

        panel.setStationShown(1, true);
        QCOMPARE(pixelsOf(cloud->grabFramebuffer(), stationColour(1)), second);
    }

    void registeredCampaignIsDrawnAndAStationHidden()
    {
        testing_support::TempDir stations, out;
        std::string error;
        QVERIFY(q4sim::writeCampaign(testing_support::smallSiteCampaign(2), stations.path(), error) == q4sim::kWritten);
        CampaignWindow w({QString::fromStdString(stations.file("Station001.q4a")),
                          QString::fromStdString(stations.file("Station002.q4a"))},
                         QString::fromStdString(out.path()));
        w.form.resize(1280, 800);
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        CampaignPanel* panel = w.panel;
        w.form.findChild<QTabWidget*>(QStringLiteral("tabPreview"))->setCurrentWidget(panel);
        PointCloudView* cloud = panel->cloud();
        QVERIFY2(cloud != nullptr, "OpenGL on the virtual display");
        w.click("btnRegister");
        QCOMPARE(panel->campaign().stations.size(), size_t(2));
        QVERIFY(cloud->pointCount() > 1000);

        // Without pictures each station is in its own colour; from above both are in sight.
        cloud->orbit(0, 60);
        const QImage both = cloud->grab().toImage();
        const int first = pixelsOf(both, stationColour(0)), second = pixelsOf(both, stationColour(1));
        QVERIFY2(first > 500 && second > 500, qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));
        // Each station marked where it stands, its name in white beside the disc, over the view.
        for (int i = 0; i < 2; ++i) {
            const Eigen::Vector3d& at = panel->campaign().stations[size_t(i)].positionM;
            const std::optional<QPointF> marker = cloud->project(QVector3D(float(at.x()), float(at.y()), float(at.z())));
            QVERIFY(marker && cloud->rect().contains(marker->toPoint()));
            const QPoint pixel = (*marker * cloud->devicePixelRatioF()).toPoint();
            QCOMPARE(both.pixelColor(pixel), QColor(stationColour(i)[0], stationColour(i)[1], stationColour(i)[2]));
            int white = 0;
            for (int dy = -20; dy <= 4; ++dy)
                for (int dx = 8; dx <= 90; ++dx)
                    white += both.pixelColor(pixel + QPoint(dx, dy)) == Qt::white;
            QVERIFY2(white > 10, qPrintable(QString::number(white)));
        }
        const int count = cloud->pointCount();
        auto* list = panel->findChild<QListWidget*>(QStringLiteral("lbCampaignStations"));
        list->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(cloud->pointCount() < count);
        const QImage one = cloud->grab().toImage();
        QCOMPARE(pixelsOf(one, stationColour(0)), 0);
        QVERIFY(pixelsOf(one, stationColour(1)) > 0);
        QVERIFY(one != both);
    }
};

QRL_UI_TEST(CampaignTabTest);

#include "campaign_tab_test.moc"
