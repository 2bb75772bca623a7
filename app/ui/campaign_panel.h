// The Campaign tab: the registered campaign on a plan and in 3D (each station toggled on and
// off, coloured from its pictures or in its own colour), with the tables of its stations and pairs.
// A refused station can be placed on the plan by hand and the campaign registered again from there. A station selected on the
// plan is selected in the table and the other way round.
#pragma once

#include "app/driver/campaign_clouds.h"
#include "registration/registration.h"

#include <QWidget>

#include <vector>

class CampaignPlanView;
class CampaignTables;
class PointCloudView;
class QCheckBox;
class QListWidget;
class QPushButton;

class CampaignPanel : public QWidget {
    Q_OBJECT
public:
    explicit CampaignPanel(QWidget* parent = nullptr);

    // clouds: each station's points in its levelled frame, in the result's order.
    void setCampaign(const registration::CampaignResult& campaign, std::vector<CampaignStationCloud> clouds);
    void setStationShown(int station, bool shown);
    // Every station in its own colour, or the colours from the pictures where there are some.
    void setColouredByStation(bool byStation);

    void clear();
    const registration::CampaignResult& campaign() const { return campaign_; }
    // Where to start registering again: every registered station where it is, and every station
    // placed by hand where it was put; empty when none was placed by hand.
    std::vector<std::pair<std::string, Eigen::Matrix4d>> startingPoses() const;

    CampaignPlanView* plan() const { return plan_; }
    CampaignTables* tables() const { return tables_; }
    // None before the panel was shown, and where OpenGL is missing.
    PointCloudView* cloud() const { return cloud_; }

signals:
    // The Register button: the window runs the registration of its list's archives.
    void registerRequested();
    // The Register again button: the same, from startingPoses().
    void registerAgainRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPoints();
    // The buttons follow the station selected and the stations placed by hand.
    void stationSelected(int station);

    CampaignPlanView* plan_ = nullptr;
    CampaignTables* tables_ = nullptr;
    QWidget* viewport_ = nullptr;
    PointCloudView* cloud_ = nullptr;
    bool cloudTried_ = false;
    QListWidget* stationList_ = nullptr;
    QCheckBox* cbByStation_ = nullptr;
    QCheckBox* cbCutCeilings_ = nullptr;
    QPushButton* btnRegister_ = nullptr;
    QPushButton* btnPlace_ = nullptr;
    QPushButton* btnRegisterAgain_ = nullptr;
    int selected_ = -1;
    registration::CampaignResult campaign_;
    std::vector<CampaignStationCloud> clouds_;
    std::vector<bool> shown_;
    bool newCampaign_ = false;  // the 3D view goes back to its first view with the next points
};
