// The station view's layout and how a built view fills it.
#include "app/ui/station_panel.h"

#include "app/ui/image_view.h"
#include "app/ui/named_widget.h"
#include "app/ui/picture_image.h"
#include "app/ui/point_cloud_view.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

StationPanel::StationPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pStation"));
    panorama_ = named<ImageView>("icStationPanorama");
    panorama_->setMinimumHeight(80);
    viewport_ = named<QWidget>("viewport3D");
    new QVBoxLayout(viewport_);
    viewport_->layout()->setContentsMargins(0, 0, 0, 0);

    auto* pictures = named<QSplitter>("splitStation", Qt::Vertical);
    pictures->addWidget(panorama_);
    pictures->addWidget(viewport_);
    // A third for the panorama (a wide strip), the rest for the 3D view.
    pictures->setSizes({100, 200});

    auto* factsBox = named<QGroupBox>("gbStationFacts", QStringLiteral("Station"));
    facts_ = new QFormLayout;
    hint_ = new QLabel(QStringLiteral("Select an archive and press Show station (F5)."));
    hint_->setWordWrap(true);
    auto* factsLayout = new QVBoxLayout(factsBox);
    factsLayout->addWidget(hint_);
    factsLayout->addLayout(facts_);
    factsLayout->addStretch(1);

    btnStationShow_ = named<QPushButton>("btnStationShow", QStringLiteral("&Show station"));
    btnResetView_ = named<QPushButton>("btnResetView", QStringLiteral("&Reset view"));
    cbIntensity_ = named<QCheckBox>("cbIntensity", QStringLiteral("&Intensity"));
    cbSurface_ = named<QCheckBox>("cbSurface", QStringLiteral("S&urface"));
    cbSurface_->setChecked(true);
    cbSurface_->setToolTip(QStringLiteral("Neighbouring cells joined into a surface; otherwise points as large as the angle between cells"));
    auto* controls = new QHBoxLayout;
    controls->addWidget(btnStationShow_);
    controls->addWidget(btnResetView_);
    controls->addWidget(cbIntensity_);
    controls->addWidget(cbSurface_);
    controls->addStretch(1);

    auto* side = new QVBoxLayout;
    side->addWidget(factsBox, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(pictures, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top, 1);
    layout->addLayout(controls);

    connect(btnStationShow_, &QPushButton::clicked, this, &StationPanel::showRequested);
    connect(btnResetView_, &QPushButton::clicked, this, [this] {
        if (cloud_)
            cloud_->resetView();
    });
    connect(cbIntensity_, &QCheckBox::toggled, this, [this](bool on) {
        if (cloud_)
            cloud_->setIntensityShading(on);
    });
    connect(cbSurface_, &QCheckBox::toggled, this, [this](bool on) {
        if (cloud_)
            cloud_->setSurfaceShown(on);
    });
    setTabOrder(btnStationShow_, btnResetView_);
    setTabOrder(btnResetView_, cbIntensity_);
    setTabOrder(cbIntensity_, cbSurface_);
}

void StationPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!cloudTried_)
        makeCloudView();
}

void StationPanel::makeCloudView()
{
    cloudTried_ = true;
    cloud_ = addPointCloudView(viewport_, "glPointCloud");
    if (cloud_ == nullptr)
        return;
    cloud_->setIntensityShading(cbIntensity_->isChecked());
    cloud_->setSurfaceShown(cbSurface_->isChecked());
    cloud_->setPoints(pendingPoints_, pendingSurface_, cellAngleDeg_);
    pendingPoints_.clear();
    pendingSurface_.clear();
    setTabOrder(cbSurface_, cloud_);
}

void StationPanel::setView(const StationView& view)
{
    clear();
    const CellAngles angles = keptCellAngles(view.facts.scan);
    panorama_->setImage(imageOf(angularPanorama(view.panorama, angles)));
    // A point covers the area of a cell: the mean of the two angles.
    cellAngleDeg_ = float(std::sqrt(angles.across * angles.down));
    if (cloud_) {
        cloud_->setPoints(view.points, view.surface, cellAngleDeg_);
    } else {
        pendingPoints_ = view.points;
        pendingSurface_ = view.surface;
    }
    for (const auto& [label, value] : stationFactLines(view.facts)) {
        auto* shown = new QLabel(QString::fromStdString(value));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setWordWrap(true);
        facts_->addRow(QString::fromStdString(label) + QLatin1Char(':'), shown);
    }
    hint_->setText(view.coloured ? QStringLiteral("Coloured from the station's pictures.")
                                 : QStringLiteral("Shaded by intensity: no pictures with calibration."));
}

void StationPanel::clear()
{
    panorama_->clear();
    pendingPoints_.clear();
    pendingSurface_.clear();
    if (cloud_)
        cloud_->clear();
    while (facts_->rowCount() > 0)
        facts_->removeRow(0);
    hint_->setText(QStringLiteral("Select an archive and press Show station (F5)."));
}

QString StationPanel::fact(const QString& label) const
{
    for (int row = 0; row < facts_->rowCount(); ++row) {
        QLayoutItem* nameItem = facts_->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* valueItem = facts_->itemAt(row, QFormLayout::FieldRole);
        auto* name = nameItem ? qobject_cast<QLabel*>(nameItem->widget()) : nullptr;
        auto* value = valueItem ? qobject_cast<QLabel*>(valueItem->widget()) : nullptr;
        if (name && value && name->text() == label + QLatin1Char(':'))
            return value->text();
    }
    return {};
}
