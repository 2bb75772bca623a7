// The station view of the preview area: the coloured panorama (with its angular aspect) above the
// 3D view, the station's facts beside them, and the controls of the 3D view. The 3D view is made when the panel is first
// shown and only where OpenGL is there: a window holding one composes through OpenGL from then on.
#pragma once

#include "app/driver/station_view.h"

#include <QWidget>

#include <vector>

class ImageView;
class PointCloudView;
class QCheckBox;
class QFormLayout;
class QLabel;
class QPushButton;

class StationPanel : public QWidget {
    Q_OBJECT
public:
    explicit StationPanel(QWidget* parent = nullptr);

    void setView(const StationView& view);
    void clear();
    // The value shown for a fact's label ("Scanner serial" ...), empty when there is none.
    QString fact(const QString& label) const;

    // None before the panel was shown, and where OpenGL is missing.
    PointCloudView* cloud() const { return cloud_; }

signals:
    void showRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeCloudView();

    ImageView* panorama_ = nullptr;
    QWidget* viewport_ = nullptr;
    PointCloudView* cloud_ = nullptr;
    bool cloudTried_ = false;
    // For the 3D view not made yet.
    std::vector<StationPoint> pendingPoints_;
    std::vector<uint32_t> pendingSurface_;
    float cellAngleDeg_ = 0;
    QFormLayout* facts_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* btnStationShow_ = nullptr;
    QPushButton* btnResetView_ = nullptr;
    QCheckBox* cbIntensity_ = nullptr;
    QCheckBox* cbSurface_ = nullptr;
};
