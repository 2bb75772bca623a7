// The Campaign tab's layout and how its views follow one another.
#include "app/ui/campaign_panel.h"

#include "app/ui/campaign_plan_view.h"
#include "app/ui/campaign_points.h"
#include "app/ui/campaign_tables.h"
#include "app/ui/named_widget.h"
#include "app/ui/point_cloud_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

CampaignPanel::CampaignPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pCampaign"));
    plan_ = new CampaignPlanView;
    tables_ = new CampaignTables;
    // The viewport starts as an empty holder with a zero-margin layout; the point cloud view is
    // added to it only on the first show, and it then fills the holder.
    viewport_ = named<QWidget>("viewportCampaign3D");
    new QVBoxLayout(viewport_);
    viewport_->layout()->setContentsMargins(0, 0, 0, 0);
    stationList_ = named<QListWidget>("lbCampaignStations");
    stationList_->setToolTip(QStringLiteral("Stations drawn in the 3D view"));

    auto* views = named<QSplitter>("splitCampaignViews", Qt::Vertical);
    views->addWidget(plan_);
    views->addWidget(viewport_);
    // Starting sizes for the plan and the 3D view; the two get equal shares, whatever room the
    // splitter is given.
    views->setSizes({300, 300});
    // The stations drawn in 3D and how, above the tables.
    auto* shown = new QWidget;
    auto* shownLayout = new QVBoxLayout(shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);
    shownLayout->addWidget(stationList_, 1);
    auto* side = named<QSplitter>("splitCampaignSide", Qt::Vertical);
    side->addWidget(shown);
    side->addWidget(tables_);
    side->setSizes({110, 300});
    auto* whole = named<QSplitter>("splitCampaign", Qt::Horizontal);
    whole->addWidget(views);
    whole->addWidget(side);
    whole->setSizes({300, 200});
    // The tab shares the window's room with the others: it never makes the window larger.
    whole->setMinimumSize(160, 120);
    btnRegister_ = named<QPushButton>("btnRegister", QStringLiteral("&Register..."));
    btnRegister_->setToolTip(QStringLiteral("Registers the stations of every archive in the list into one frame"));
    btnPlace_ = named<QPushButton>("btnPlaceStation", QStringLiteral("&Place by hand"));
    btnPlace_->setToolTip(QStringLiteral("Puts the refused station selected on the plan: drag it where it stands, "
                                         "turn it by dragging with the right button"));
    btnRegisterAgain_ = named<QPushButton>("btnRegisterAgain", QStringLiteral("Register &again"));
    btnRegisterAgain_->setToolTip(QStringLiteral("Registers the stations again from where they stand on the plan"));
    cbByStation_ = named<QCheckBox>("cbCampaignByStation", QStringLiteral("Colour by &station"));
    cbByStation_->setToolTip(QStringLiteral("Each station in its own colour in the 3D view, not from its pictures"));
    cbCutCeilings_ = named<QCheckBox>("cbCampaignCutCeilings", QStringLiteral("&Cut ceilings"));
    cbCutCeilings_->setToolTip(QStringLiteral("Leaves out in the 3D view what lies above the stations, "
                                              "so that the rooms are seen from above"));
    // Cut ceilings starts on, and showPoints reads the box each time, so the first points drawn
    // are already cut.
    cbCutCeilings_->setChecked(true);
    auto* options = new QHBoxLayout;
    options->addWidget(cbByStation_);
    options->addWidget(cbCutCeilings_);
    options->addStretch(1);
    shownLayout->addLayout(options);
    auto* controls = new QHBoxLayout;
    controls->addWidget(btnRegister_);
    controls->addWidget(btnPlace_);
    controls->addWidget(btnRegisterAgain_);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(whole, 1);
    layout->addLayout(controls);
    // The panel registers nothing itself: both Register buttons only pass the click on to the
    // window as a signal.
    connect(btnRegister_, &QPushButton::clicked, this, &CampaignPanel::registerRequested);
    connect(btnRegisterAgain_, &QPushButton::clicked, this, &CampaignPanel::registerAgainRequested);
    // placeByHand returns false and changes nothing for no selection, a registered station or one
    // already placed. After a placement, stationSelected runs again so that Place greys out (the
    // station now has a hand pose) and Register again lights up (startingPoses is no longer
    // empty).
    connect(btnPlace_, &QPushButton::clicked, this, [this] {
        plan_->placeByHand(selected_);
        stationSelected(selected_);
    });
    // Selection from either view reaches stationSelected, which keeps the buttons up to date.
    connect(plan_, &CampaignPlanView::stationSelected, this, &CampaignPanel::stationSelected);
    connect(tables_, &CampaignTables::stationSelected, this, &CampaignPanel::stationSelected);
    connect(cbByStation_, &QCheckBox::toggled, this, &CampaignPanel::setColouredByStation);
    // toggled carries a bool that showPoints does not take; showPoints reads both check boxes
    // itself.
    connect(cbCutCeilings_, &QCheckBox::toggled, this, &CampaignPanel::showPoints);

    // The plan and the table follow each other. The plan's selectStation emits nothing, and the
    // tables block their own signals in selectStation, so a selection does not bounce back and
    // forth.
    connect(plan_, &CampaignPlanView::stationSelected, tables_, &CampaignTables::selectStation);
    connect(tables_, &CampaignTables::stationSelected, plan_, &CampaignPlanView::selectStation);
    // itemChanged fires for any change to a row. setStationShown returns early when the state
    // already matches shown_, so only a real tick or untick redraws. Refused rows are disabled, so
    // they cannot be ticked.
    connect(stationList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        setStationShown(stationList_->row(item), item->checkState() == Qt::Checked);
    });
}

void CampaignPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // cloudTried_ makes the attempt once only. addPointCloudView may give no view, and that result
    // is not retried on later shows. showPoints then draws whatever campaign was set before the
    // tab first appeared.
    if (cloudTried_)
        return;
    cloudTried_ = true;
    cloud_ = addPointCloudView(viewport_, "glCampaignCloud");
    showPoints();
}

void CampaignPanel::setCampaign(const registration::CampaignResult& campaign, std::vector<CampaignStationCloud> clouds)
{
    campaign_ = campaign;
    clouds_ = std::move(clouds);
    // Every station starts shown, one flag per station in the result's order. Refused stations are
    // also flagged true, but showPoints and campaignViewPoints skip them anyway.
    shown_.assign(campaign_.stations.size(), true);
    // The next showPoints frames the whole campaign, even if that call waits until the first show.
    newCampaign_ = true;
    plan_->setCampaign(campaign_);
    tables_->setCampaign(campaign_);
    // This must follow plan_->setCampaign. The plan has just dropped its hand poses, so Place and
    // Register again are disabled here for the empty selection.
    stationSelected(-1);
    // Without the blocker, each new checked item would fire itemChanged and call setStationShown
    // while the list is still being built.
    const QSignalBlocker blocker(stationList_);
    stationList_->clear();
    for (size_t i = 0; i < campaign_.stations.size(); ++i) {
        const registration::StationResult& station = campaign_.stations[i];
        const bool placed = station.status == registration::StationStatus::Registered;
        auto* item = new QListWidgetItem(QString::fromStdString(station.name), stationList_);
        const std::array<uint8_t, 3> colour = stationColour(int(i));
        // A registered row is drawn in the same palette colour as its station's label and points
        // in the 3D view. A refused row is drawn in the tables' refused red, disabled and
        // unchecked.
        item->setForeground(placed ? QColor(colour[0], colour[1], colour[2]) : refusedRowColour());
        item->setFlags(placed ? item->flags() | Qt::ItemIsUserCheckable : item->flags() & ~Qt::ItemIsEnabled);
        item->setCheckState(placed ? Qt::Checked : Qt::Unchecked);
    }
    showPoints();
}

// An empty result and no clouds: the list, plan and tables empty out, and the 3D view gets no
// points.
void CampaignPanel::clear() { setCampaign({}, {}); }

void CampaignPanel::stationSelected(int station)
{
    selected_ = station;
    // refused is true only for an index inside the campaign whose station was not registered. -1
    // and out-of-range indices disable Place.
    const bool refused = station >= 0 && station < int(campaign_.stations.size()) &&
                         campaign_.stations[size_t(station)].status != registration::StationStatus::Registered;
    // Place stays off once the station has a hand pose, because placeByHand would refuse it.
    btnPlace_->setEnabled(refused && !plan_->handPose(station));
    // Register again is offered only when at least one station was placed by hand.
    btnRegisterAgain_->setEnabled(!startingPoses().empty());
}

std::vector<std::pair<std::string, Eigen::Matrix4d>> CampaignPanel::startingPoses() const
{
    std::vector<std::pair<std::string, Eigen::Matrix4d>> poses;
    bool byHand = false;
    // The poses are kept in station order. A refused station that was not placed by hand is left
    // out.
    for (int i = 0; i < int(campaign_.stations.size()); ++i) {
        const registration::StationResult& station = campaign_.stations[size_t(i)];
        if (station.status == registration::StationStatus::Registered) {
            poses.emplace_back(station.name, station.pose);
        } else if (const std::optional<Eigen::Matrix4d> pose = plan_->handPose(i)) {
            poses.emplace_back(station.name, *pose);
            byHand = true;
        }
    }
    // Example: A registered, B refused and placed, C refused and not placed gives [A, B]. If B is
    // not placed either, the result is empty, even though A is registered.
    return byHand ? poses : decltype(poses){};
}

void CampaignPanel::setStationShown(int station, bool shown)
{
    // An out-of-range index, or a state equal to the current one, changes nothing. This also ends
    // the echo from the list's own itemChanged.
    if (station < 0 || station >= int(shown_.size()) || shown_[size_t(station)] == shown)
        return;
    shown_[size_t(station)] = shown;
    // A call from outside ticks the row to match, with the list's signals blocked so that it does
    // not come back here.
    if (QListWidgetItem* item = stationList_->item(station)) {
        const QSignalBlocker blocker(stationList_);
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    showPoints();
}

void CampaignPanel::setColouredByStation(bool byStation)
{
    // A call from outside sets the box. The box's toggled signal calls back with equal values and
    // then reaches showPoints once. A call that comes from the box itself already matches.
    if (cbByStation_->isChecked() != byStation) {
        cbByStation_->setChecked(byStation);  // comes back here through its signal
        return;
    }
    showPoints();
}

void CampaignPanel::showPoints()
{
    // Before the first show, or without a 3D view, nothing is drawn. newCampaign_ stays set, so
    // the first points drawn later still frame the whole campaign.
    if (cloud_ == nullptr)
        return;
    std::vector<ViewLabel> labels;
    // Labels go only to shown, registered stations, at their positions, in their palette colours.
    // The loop is bounded by both lists.
    for (size_t i = 0; i < campaign_.stations.size() && i < shown_.size(); ++i) {
        const registration::StationResult& station = campaign_.stations[i];
        if (shown_[i] && station.status == registration::StationStatus::Registered) {
            const std::array<uint8_t, 3> colour = stationColour(int(i));
            labels.push_back({QVector3D(float(station.positionM.x()), float(station.positionM.y()), float(station.positionM.z())),
                              QString::fromStdString(station.name), QColor(colour[0], colour[1], colour[2])});
        }
    }
    cloud_->setLabels(std::move(labels));
    // With Cut ceilings off, infinity lets every finite height through. The cut height is worked
    // out again from the campaign on each call.
    const std::vector<StationPoint> points =
        campaignViewPoints(campaign_, clouds_, shown_, cbByStation_->isChecked(),
                           cbCutCeilings_->isChecked() ? ceilingCut(campaign_) : std::numeric_limits<float>::infinity());
    // A new campaign is looked at whole; a station hidden or shown keeps the view.
    if (newCampaign_) {
        cloud_->setPoints(points);
        cloud_->viewWhole();
    } else {
        cloud_->replacePoints(points);
    }
    // Cleared on either path, so only the first points after setCampaign reset the view.
    newCampaign_ = false;
}
