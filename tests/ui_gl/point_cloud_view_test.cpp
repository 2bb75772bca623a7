// The 3D view on a real OpenGL context (Mesa's software renderer under Xvfb): points are drawn,
// orbiting, panning and zooming by mouse and keys change the picture, reset brings the first
// view back, intensity shading draws greys, and a coarse grid is covered by its surface or by
// points sized to its angle.
#include "app/ui/point_cloud_view.h"
#include "ui_test_registry.h"

#include <QApplication>
#include <QTest>

#include <cmath>

namespace {

// A coloured box of points around the origin, like the walls of a small room.
std::vector<StationPoint> roomPoints()
{
    std::vector<StationPoint> points;
    for (int i = -40; i <= 40; ++i) {
        for (int j = -15; j <= 15; ++j) {
            const float a = i * 0.1f, b = j * 0.1f;
            points.push_back({a, 4.0f, b, 220, 40, 40, 200, 0});
            points.push_back({a, -4.0f, b, 40, 200, 40, 120, 0});
            points.push_back({4.0f, a, b, 40, 40, 220, 60, 0});
            points.push_back({a, b * 2.6f, -1.5f, 200, 200, 60, 160, 0});
        }
    }
    return points;
}

// A wall 4 m ahead of the scanner in cells 4 degrees apart: 15 columns around +Y and 10 rows.
constexpr int kWallColumns = 15, kWallRows = 10;
std::vector<StationPoint> coarseWall()
{
    std::vector<StationPoint> points;
    for (int row = 0; row < kWallRows; ++row) {
        for (int column = 0; column < kWallColumns; ++column) {
            const double azimuth = (60.0 + 4.0 * column) * M_PI / 180, elevation = (-20.0 + 4.0 * row) * M_PI / 180;
            const double range = 4.0 / (std::cos(elevation) * std::sin(azimuth));
            points.push_back({float(range * std::cos(elevation) * std::cos(azimuth)),
                              float(range * std::cos(elevation) * std::sin(azimuth)), float(range * std::sin(elevation)),
                              60, 160, 220, 128, uint32_t(row * kWallColumns + column)});
        }
    }
    return points;
}

const QRgb kBackground = qRgb(20, 23, 28);

int drawnPixels(const QImage& image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += (image.pixel(x, y) & 0xFFFFFF) != (kBackground & 0xFFFFFF);
    return drawn;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

bool isGrey(QRgb pixel) { return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel); }

void drag(QWidget* widget, Qt::MouseButton button, QPoint from, QPoint to)
{
    QTest::mousePress(widget, button, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton, button,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, button, Qt::NoModifier, to);
}

} // namespace

class PointCloudViewTest : public QObject {
    Q_OBJECT

    struct Shown {
        PointCloudView view;
        Shown()
        {
            view.resize(320, 240);
            view.setPoints(roomPoints());
            view.show();
        }
        QImage frame() { return view.grabFramebuffer(); }
    };

private slots:
    void drawsThePoints()
    {
        Shown shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        const QImage first = shown.frame();
        QCOMPARE(first.size(), QSize(320, 240) * shown.view.devicePixelRatio());
        QVERIFY2(drawnPixels(first) > 2000, qPrintable(QString::number(drawnPixels(first))));

        shown.view.clear();
        QCOMPARE(drawnPixels(shown.frame()), 0);
    }

    void mouseAndKeysMoveTheViewAndResetBringsItBack()
    {
        Shown shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        const QImage first = shown.frame();
        const int total = 320 * 240;

        drag(&shown.view, Qt::LeftButton, QPoint(100, 120), QPoint(180, 110));
        const QImage orbited = shown.frame();
        QVERIFY2(differingPixels(first, orbited) > total / 50, "orbit");

        drag(&shown.view, Qt::RightButton, QPoint(160, 120), QPoint(120, 90));
        const QImage panned = shown.frame();
        QVERIFY2(differingPixels(orbited, panned) > total / 50, "pan");

        QWheelEvent wheel(QPointF(160, 120), shown.view.mapToGlobal(QPointF(160, 120)), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&shown.view, &wheel);
        const QImage zoomed = shown.frame();
        QVERIFY2(differingPixels(panned, zoomed) > total / 50, "zoom");

        QTest::keyClick(&shown.view, Qt::Key_Left);
        QVERIFY2(differingPixels(zoomed, shown.frame()) > total / 100, "arrow key");

        shown.view.resetView();
        QCOMPARE(differingPixels(first, shown.frame()), 0);
    }

    void intensityShadingDrawsGreys()
    {
        Shown shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        const auto colouredShare = [](const QImage& image) {
            int coloured = 0, drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    if ((pixel & 0xFFFFFF) == (kBackground & 0xFFFFFF))
                        continue;
                    ++drawn;
                    coloured += !isGrey(pixel);
                }
            return drawn == 0 ? 0.0 : double(coloured) / drawn;
        };
        QVERIFY(colouredShare(shown.frame()) > 0.5);
        shown.view.setIntensityShading(true);
        // Only the scanner's yellow marker keeps its colour.
        QVERIFY(colouredShare(shown.frame()) < 0.1);
    }

    void coarseGridIsCoveredBySurfaceOrSizedPoints()
    {
        const std::vector<StationPoint> wall = coarseWall();
        const std::vector<uint32_t> surface = surfaceTriangles(wall, kWallColumns, kWallRows);
        QCOMPARE(surface.size(), size_t((kWallColumns - 1) * (kWallRows - 1) * 2 * 3));
        PointCloudView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setPoints(wall);
        const int small = drawnPixels(view.grabFramebuffer());
        view.setPoints(wall, {}, 4.0f);
        const QImage sized = view.grabFramebuffer();
        view.setPoints(wall, surface, 4.0f);
        const int covered = drawnPixels(view.grabFramebuffer());
        QVERIFY2(drawnPixels(sized) > 4 * small && covered > 4 * small,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(small).arg(drawnPixels(sized)).arg(covered)));
        // Without the surface the same triangles give way to the sized points.
        view.setSurfaceShown(false);
        QCOMPARE(differingPixels(sized, view.grabFramebuffer()), 0);
    }
};

QRL_UI_TEST(PointCloudViewTest);

#include "point_cloud_view_test.moc"
