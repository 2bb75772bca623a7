// The Campaign tab: the registered campaign on a plan and in 3D (each station toggled on and
// off, in its own colour), with the tables of its stations and pairs. A station selected on the
// plan is selected in the table and the other way round.
#pragma once

#include "registration/registration.h"

#include <QWidget>

#include <Eigen/Core>

#include <vector>

class CampaignPlanView;
class CampaignTables;
class PointCloudView;
class QListWidget;
class QPushButton;

class CampaignPanel : public QWidget {
    Q_OBJECT
public:
    explicit CampaignPanel(QWidget* parent = nullptr);

    // stationPoints: each station's thinned points in its levelled frame, in the result's order.
    void setCampaign(const registration::CampaignResult& campaign,
                     std::vector<std::vector<Eigen::Vector3f>> stationPoints);
    void setStationShown(int station, bool shown);

    void clear();
    const registration::CampaignResult& campaign() const { return campaign_; }

    CampaignPlanView* plan() const { return plan_; }
    CampaignTables* tables() const { return tables_; }
    // None before the panel was shown, and where OpenGL is missing.
    PointCloudView* cloud() const { return cloud_; }

signals:
    // The Register button: the window runs the registration of its list's archives.
    void registerRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPoints();

    CampaignPlanView* plan_ = nullptr;
    CampaignTables* tables_ = nullptr;
    QWidget* viewport_ = nullptr;
    PointCloudView* cloud_ = nullptr;
    bool cloudTried_ = false;
    QListWidget* stationList_ = nullptr;
    QPushButton* btnRegister_ = nullptr;
    registration::CampaignResult campaign_;
    std::vector<std::vector<Eigen::Vector3f>> stationPoints_;
    std::vector<bool> shown_;
    bool newCampaign_ = false;  // the 3D view goes back to its first view with the next points
};
