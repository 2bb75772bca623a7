// Points on OpenGL 2 shaders, so that Mesa's software renderer draws them without a GPU.
#include "app/ui/point_cloud_view.h"

#include "app/ui/named_widget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QOpenGLContext>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Lets the vertex shader set the point size (GL_VERTEX_PROGRAM_POINT_SIZE of OpenGL 2).
constexpr GLenum kProgramPointSize = 0x8642;

constexpr const char* kVertexShader = R"(
attribute vec3 position;
attribute vec3 colour;
attribute float grey;
uniform mat4 viewProjection;
uniform float useGrey;
uniform float pointSize;
uniform float pointScale;
varying vec3 shade;
void main()
{
    gl_Position = viewProjection * vec4(position, 1.0);
    // As large as the cell angle at the point's range (the scanner at the origin), seen from the eye.
    gl_PointSize = pointScale > 0.0 ? clamp(pointScale * length(position) / gl_Position.w, 1.0, 32.0) : pointSize;
    shade = mix(colour, vec3(grey), useGrey);
}
)";

constexpr const char* kFragmentShader = R"(
varying vec3 shade;
void main()
{
    gl_FragColor = vec4(shade, 1.0);
}
)";

// Position, colour and grey of one vertex as the shaders take them.
struct Vertex {
    float position[3];
    float colour[3];
    float grey;
};

Vertex vertexOf(const StationPoint& p)
{
    return {{p.x, p.y, p.z}, {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f}, p.grey / 255.0f};
}

// A tripod of lines at the origin in a signal colour, as tall as the scanner stands.
std::vector<Vertex> scannerMarker()
{
    const float h = 1.5f, w = 0.3f;
    const float yellow[3] = {1.0f, 0.85f, 0.0f};
    const float from[][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-w, 0, 0}, {0, -w, 0}};
    const float to[][3] = {{w, w, -h}, {-w, w, -h}, {0, -w, -h}, {w, 0, 0}, {0, w, 0}};
    std::vector<Vertex> lines;
    for (size_t i = 0; i < std::size(from); ++i) {
        lines.push_back({{from[i][0], from[i][1], from[i][2]}, {yellow[0], yellow[1], yellow[2]}, 1.0f});
        lines.push_back({{to[i][0], to[i][1], to[i][2]}, {yellow[0], yellow[1], yellow[2]}, 1.0f});
    }
    return lines;
}

} // namespace

// The labels drawn on a transparent widget over the view: a painter on the OpenGL widget itself
// would not reach every way the window is shown and grabbed.
class LabelOverlay : public QWidget {
public:
    explicit LabelOverlay(PointCloudView* view) : QWidget(view), view_(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override { view_->drawLabels(); }

private:
    PointCloudView* view_;
};

PointCloudView::PointCloudView(QWidget* parent) : QOpenGLWidget(parent)
{
    labelOverlay_ = new LabelOverlay(this);
    setMinimumSize(120, 90);
    setFocusPolicy(Qt::StrongFocus);
    resetView();
}

PointCloudView::~PointCloudView()
{
    // The context outlives this part of the object; it must not call back into it.
    if (context() != nullptr)
        disconnect(context(), nullptr, this, nullptr);
    releaseGL();
}

void PointCloudView::releaseGL()
{
    if (!isValid())
        return;
    makeCurrent();
    buffer_.destroy();
    triangles_.destroy();
    marker_.destroy();
    program_.removeAllShaders();
    doneCurrent();
}

void PointCloudView::setPoints(const std::vector<StationPoint>& points, const std::vector<uint32_t>& surface,
                               float cellAngleDeg)
{
    points_ = points;
    surface_ = surface;
    cellAngle_ = qDegreesToRadians(std::max(cellAngleDeg, 0.0f));
    float furthest = 1.0f;
    for (const StationPoint& p : points_)
        furthest = std::max(furthest, std::hypot(p.x, p.y, p.z));
    radius_ = furthest;
    uploaded_ = false;
    resetView();
}

void PointCloudView::replacePoints(const std::vector<StationPoint>& points)
{
    points_ = points;
    surface_.clear();
    uploaded_ = false;
    update();
}

void PointCloudView::clear()
{
    setPoints({});
}

void PointCloudView::setSurfaceShown(bool shown)
{
    surfaceShown_ = shown;
    update();
}

void PointCloudView::setIntensityShading(bool intensity)
{
    intensity_ = intensity;
    update();
}

void PointCloudView::resetView()
{
    // From just behind and above the scanner, inside the room, looking across it.
    yaw_ = -30.0f;
    pitch_ = 12.0f;
    distance_ = radius_ * 0.3f;
    target_ = QVector3D();
    update();
}

void PointCloudView::viewWhole()
{
    if (points_.empty())
        return resetView();
    // The box of all but the farthest few points: rays out through a doorway reach far and thin.
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<float> values;
        values.reserve(points_.size());
        for (const StationPoint& p : points_)
            values.push_back(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
        const auto at = [&values](double share) {
            const auto nth = values.begin() + std::ptrdiff_t(share * double(values.size() - 1));
            std::nth_element(values.begin(), nth, values.end());
            return *nth;
        };
        low[axis] = at(0.02);
        high[axis] = at(0.98);
    }
    const QVector3D lowCorner(low[0], low[1], low[2]), highCorner(high[0], high[1], high[2]);
    yaw_ = -30.0f;
    pitch_ = 45.0f;
    target_ = (lowCorner + highCorner) / 2;
    // The sphere round the box just inside the field of view (45 degrees high).
    distance_ = std::max((highCorner - lowCorner).length() / 2, 1.0f) / std::sin(qDegreesToRadians(22.5f));
    update();
}

void PointCloudView::setLabels(std::vector<ViewLabel> labels)
{
    labels_ = std::move(labels);
    update();
}

std::optional<QPointF> PointCloudView::project(const QVector3D& point) const
{
    const QVector4D clip = viewProjection() * QVector4D(point, 1.0f);
    if (clip.w() <= 0)
        return std::nullopt;
    return QPointF((clip.x() / clip.w() + 1) / 2 * width(), (1 - clip.y() / clip.w()) / 2 * height());
}

void PointCloudView::drawLabels()
{
    QPainter painter(labelOverlay_);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    for (const ViewLabel& label : labels_) {
        const std::optional<QPointF> at = project(label.position);
        if (!at)
            continue;
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(label.colour);
        painter.drawEllipse(*at, 6.0, 6.0);
        // White on a dark box, readable over any colour of the points.
        const QRectF box = painter.fontMetrics().boundingRect(label.text).toRectF().translated(*at + QPointF(11, -8));
        painter.fillRect(box.adjusted(-3, -1, 3, 1), QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(*at + QPointF(11, -8), label.text);
    }
}

void PointCloudView::orbit(float yawDegrees, float pitchDegrees)
{
    yaw_ = std::fmod(yaw_ + yawDegrees, 360.0f);
    pitch_ = std::clamp(pitch_ + pitchDegrees, -89.0f, 89.0f);
    update();
}

void PointCloudView::pan(float dxPixels, float dyPixels)
{
    // One pixel moves the target by what a pixel spans at the target's distance.
    const float perPixel = 2.0f * distance_ * std::tan(qDegreesToRadians(22.5f)) / float(std::max(height(), 1));
    QMatrix4x4 turn;
    turn.rotate(-yaw_, 0, 0, 1);
    turn.rotate(-pitch_, 1, 0, 0);
    const QVector3D right = turn.map(QVector3D(1, 0, 0));
    const QVector3D up = turn.map(QVector3D(0, 0, 1));
    target_ += (-dxPixels * right + dyPixels * up) * perPixel;
    update();
}

void PointCloudView::zoom(float factor)
{
    distance_ = std::clamp(distance_ * factor, radius_ * 0.01f, radius_ * 20.0f);
    update();
}

QMatrix4x4 PointCloudView::viewProjection() const
{
    QMatrix4x4 projection;
    const float aspect = float(std::max(width(), 1)) / float(std::max(height(), 1));
    projection.perspective(45.0f, aspect, distance_ * 0.01f, distance_ + radius_ * 3.0f);
    // The eye looks along +Y of its own frame with Z up, from distance_ behind the target.
    QMatrix4x4 view;
    view.lookAt(QVector3D(0, -distance_, 0), QVector3D(), QVector3D(0, 0, 1));
    view.rotate(pitch_, 1, 0, 0);
    view.rotate(yaw_, 0, 0, 1);
    view.translate(-target_);
    return projection * view;
}

void PointCloudView::initializeGL()
{
    initializeOpenGLFunctions();
    program_.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    program_.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    program_.bindAttributeLocation("position", 0);
    program_.bindAttributeLocation("colour", 1);
    program_.bindAttributeLocation("grey", 2);
    program_.link();
    buffer_.create();
    triangles_.create();
    marker_.create();
    const std::vector<Vertex> marker = scannerMarker();
    marker_.bind();
    marker_.allocate(marker.data(), int(marker.size() * sizeof(Vertex)));
    markerVertices_ = int(marker.size());
    uploaded_ = false;
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PointCloudView::releaseGL, Qt::DirectConnection);
}

void PointCloudView::upload()
{
    std::vector<Vertex> vertices;
    vertices.reserve(points_.size());
    for (const StationPoint& p : points_)
        vertices.push_back(vertexOf(p));
    buffer_.bind();
    buffer_.allocate(vertices.data(), int(vertices.size() * sizeof(Vertex)));
    triangles_.bind();
    triangles_.allocate(surface_.data(), int(surface_.size() * sizeof(uint32_t)));
    uploaded_ = true;
}

void PointCloudView::resizeGL(int, int) { labelOverlay_->resize(size()); }

void PointCloudView::paintGL()
{
    glClearColor(0.08f, 0.09f, 0.11f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!program_.isLinked() || points_.empty())
        return;
    if (!uploaded_)
        upload();
    glEnable(GL_DEPTH_TEST);
    glEnable(kProgramPointSize);
    program_.bind();
    program_.setUniformValue("viewProjection", viewProjection());

    const auto bindVertices = [this](QOpenGLBuffer& buffer, float grey, float size, float scale) {
        buffer.bind();
        program_.setUniformValue("useGrey", grey);
        program_.setUniformValue("pointSize", size);
        program_.setUniformValue("pointScale", scale);
        program_.enableAttributeArray(0);
        program_.enableAttributeArray(1);
        program_.enableAttributeArray(2);
        program_.setAttributeBuffer(0, GL_FLOAT, offsetof(Vertex, position), 3, sizeof(Vertex));
        program_.setAttributeBuffer(1, GL_FLOAT, offsetof(Vertex, colour), 3, sizeof(Vertex));
        program_.setAttributeBuffer(2, GL_FLOAT, offsetof(Vertex, grey), 1, sizeof(Vertex));
    };
    const float grey = intensity_ ? 1.0f : 0.0f;
    if (surfaceShown_ && !surface_.empty()) {
        // The surface, and the points that belong to no triangle at two pixels over it.
        bindVertices(buffer_, grey, 2.0f, 0.0f);
        triangles_.bind();
        glDrawElements(GL_TRIANGLES, GLsizei(surface_.size()), GL_UNSIGNED_INT, nullptr);
        glDepthFunc(GL_LEQUAL);
        glDrawArrays(GL_POINTS, 0, GLsizei(points_.size()));
        glDepthFunc(GL_LESS);
    } else {
        // Pixels per metre at unit depth, times the cell angle.
        const float scale = cellAngle_ * float(height() * devicePixelRatioF()) / (2.0f * std::tan(qDegreesToRadians(22.5f)));
        bindVertices(buffer_, grey, 2.0f, scale);
        glDrawArrays(GL_POINTS, 0, GLsizei(points_.size()));
    }
    glLineWidth(2.0f);
    bindVertices(marker_, 0.0f, 1.0f, 0.0f);
    glDrawArrays(GL_LINES, 0, markerVertices_);
    program_.release();
    // The labels follow the view as it was drawn.
    labelOverlay_->update();
}

void PointCloudView::mousePressEvent(QMouseEvent* event)
{
    lastMouse_ = event->position().toPoint();
}

void PointCloudView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint now = event->position().toPoint();
    const QPoint moved = now - lastMouse_;
    lastMouse_ = now;
    if (event->buttons() & Qt::LeftButton)
        orbit(moved.x() * 0.4f, moved.y() * 0.4f);
    else if (event->buttons() & (Qt::RightButton | Qt::MiddleButton))
        pan(float(moved.x()), float(moved.y()));
}

void PointCloudView::wheelEvent(QWheelEvent* event)
{
    // One notch of 120 eighths of a degree comes 15 % closer.
    zoom(std::pow(0.85f, event->angleDelta().y() / 120.0f));
    event->accept();
}

void PointCloudView::keyPressEvent(QKeyEvent* event)
{
    constexpr float kTurn = 5.0f;
    constexpr float kShift = 20.0f;
    const bool panning = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        panning ? pan(-kShift, 0) : orbit(-kTurn, 0);
        break;
    case Qt::Key_Right:
        panning ? pan(kShift, 0) : orbit(kTurn, 0);
        break;
    case Qt::Key_Up:
        panning ? pan(0, -kShift) : orbit(0, -kTurn);
        break;
    case Qt::Key_Down:
        panning ? pan(0, kShift) : orbit(0, kTurn);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(0.85f);
        break;
    case Qt::Key_Minus:
        zoom(1.0f / 0.85f);
        break;
    default:
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

PointCloudView* addPointCloudView(QWidget* viewport, const char* name)
{
    QOpenGLContext probe;
    if (!probe.create()) {
        auto* missing = new QLabel(QStringLiteral("The 3D view needs OpenGL, which this display does not offer."));
        missing->setAlignment(Qt::AlignCenter);
        missing->setWordWrap(true);
        viewport->layout()->addWidget(missing);
        return nullptr;
    }
    auto* view = named<PointCloudView>(name);
    viewport->layout()->addWidget(view);
    return view;
}
