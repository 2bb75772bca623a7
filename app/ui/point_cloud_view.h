// The station's points in 3D on OpenGL, as a surface of the grid's neighbouring cells or as points
// each as large as the angle between cells at its range: orbit with the left mouse button or the
// arrow keys, pan with the right or middle button or Shift and the arrows, zoom with the wheel or
// + and -; colour or intensity shading; the scanner marked at the origin.
#pragma once

#include "app/driver/station_view.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPoint>
#include <QColor>
#include <QString>
#include <QVector3D>

#include <optional>

#include <vector>

// A named place drawn over the points: a disc in its colour and its name beside it.
struct ViewLabel {
    QVector3D position;
    QString text;
    QColor colour;
};

class PointCloudView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit PointCloudView(QWidget* parent = nullptr);
    ~PointCloudView() override;

    // The view keeps its own copy of the points and looks at them from the reset position.
    // surface: triangles, three indices into points each; cellAngleDeg: the angle between
    // neighbouring cells a point is drawn as large as (0: two pixels).
    void setPoints(const std::vector<StationPoint>& points, const std::vector<uint32_t>& surface = {},
                   float cellAngleDeg = 0);
    // Other points in the same view, as when a station is hidden or shown again.
    void replacePoints(const std::vector<StationPoint>& points);
    void clear();
    void setIntensityShading(bool intensity);
    // The triangles drawn where there are some, or the points alone.
    void setSurfaceShown(bool shown);
    // Back to the first view of the points: from just behind and above the scanner.
    void resetView();
    // All the points in sight, seen from above at an angle: a campaign of stations as a whole.
    void viewWhole();
    // Places named over the points, as the stations of a campaign; none by default.
    void setLabels(std::vector<ViewLabel> labels);
    // Where a point of the scene is drawn (widget pixels); none behind the eye.
    std::optional<QPointF> project(const QVector3D& point) const;

    // Turns the view about the target (degrees) and moves the target across the view (pixels).
    void orbit(float yawDegrees, float pitchDegrees);
    void pan(float dxPixels, float dyPixels);
    // Factor below 1 comes closer.
    void zoom(float factor);

    int pointCount() const { return int(points_.size()); }
    int triangleCount() const { return int(surface_.size() / 3); }

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMatrix4x4 viewProjection() const;
    void upload();
    void releaseGL();

    friend class LabelOverlay;
    // Paints the labels on the overlay, from its paint event.
    void drawLabels();

    QWidget* labelOverlay_ = nullptr;
    std::vector<StationPoint> points_;
    std::vector<ViewLabel> labels_;
    std::vector<uint32_t> surface_;
    float cellAngle_ = 0;  // radians
    bool surfaceShown_ = true;
    bool intensity_ = false;
    bool uploaded_ = false;
    float radius_ = 10.0f;  // of the points around the scanner, metres
    float yaw_ = 0, pitch_ = 0, distance_ = 1;
    QVector3D target_;
    QPoint lastMouse_;
    QOpenGLShaderProgram program_;
    QOpenGLBuffer buffer_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer triangles_{QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer marker_{QOpenGLBuffer::VertexBuffer};
    int markerVertices_ = 0;
};

// A 3D view of that name filling the viewport (a widget with a layout); where the display offers
// no OpenGL, a line saying so instead, and none.
PointCloudView* addPointCloudView(QWidget* viewport, const char* name);
