// Filling the campaign's tables from the registration's result.
#include "app/ui/campaign_tables.h"

#include "app/ui/named_widget.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using registration::StationStatus;

QTableWidget* table(const char* name, const QStringList& headings)
{
    // The table starts with no rows and one column per heading. Its cells are read-only, the
    // selection is one whole row, there are no row numbers, and the last column stretches.
    auto* made = named<QTableWidget>(name, 0, int(headings.size()));
    made->setHorizontalHeaderLabels(headings);
    made->setEditTriggers(QAbstractItemView::NoEditTriggers);
    made->setSelectionBehavior(QAbstractItemView::SelectRows);
    made->setSelectionMode(QAbstractItemView::SingleSelection);
    made->verticalHeader()->hide();
    made->horizontalHeader()->setStretchLastSection(true);
    return made;
}

void fillRow(QTableWidget* table, int row, const QStringList& cells, bool refused)
{
    for (int column = 0; column < cells.size(); ++column) {
        // Each cell gets a new item, which the table takes ownership of. Refused rows are drawn in
        // red.
        auto* item = new QTableWidgetItem(cells[column]);
        if (refused)
            item->setForeground(refusedRowColour());
        table->setItem(row, column, item);
    }
}

// QString::number writes the C locale's digits whatever the desktop's locale.
QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

} // namespace

// The same red marks refused stations in the campaign panel's list.
QColor refusedRowColour() { return QColor(200, 20, 20); }

CampaignTables::CampaignTables(QWidget* parent) : QWidget(parent)
{
    stations_ = table("tblStations", {QStringLiteral("Station"), QStringLiteral("Status"), QStringLiteral("Heading (\u00b0)"),
                                      QStringLiteral("Position (m)"), QStringLiteral("Reason")});
    pairs_ = table("tblPairs", {QStringLiteral("Stations"), QStringLiteral("Overlap"), QStringLiteral("Points"),
                                QStringLiteral("RMS (mm)"), QStringLiteral("Inliers"), QStringLiteral("Accepted"),
                                QStringLiteral("Reason")});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Stations")));
    layout->addWidget(stations_, 1);
    layout->addWidget(new QLabel(QStringLiteral("Pairs")));
    layout->addWidget(pairs_, 1);
    // The current row is the station's index, because rows are filled in the campaign's order. It
    // is -1 when no cell is current.
    connect(stations_, &QTableWidget::currentCellChanged, this, [this](int row) { emit stationSelected(row); });
}

void CampaignTables::setCampaign(const registration::CampaignResult& campaign)
{
    // Refilling would otherwise emit stationSelected while rows change. The pairs table has no
    // connected signals, so it is not blocked.
    const QSignalBlocker blocker(stations_);
    stations_->setRowCount(int(campaign.stations.size()));
    for (int row = 0; row < int(campaign.stations.size()); ++row) {
        const registration::StationResult& s = campaign.stations[size_t(row)];
        const bool registered = s.status == StationStatus::Registered;
        // A position as "x, y, z" in metres to three decimals, for registered stations only.
        const QString position = registered ? number(s.positionM.x(), 3) + QStringLiteral(", ") +
                                                  number(s.positionM.y(), 3) + QStringLiteral(", ") +
                                                  number(s.positionM.z(), 3)
                                            : QString();
        fillRow(stations_, row,
                {QString::fromStdString(s.name), registered ? QStringLiteral("registered") : QStringLiteral("refused"),
                 registered || s.headingKnown ? number(s.headingDeg, 3) : QString(), position,
                 QString::fromStdString(s.reason)},
                !registered);
    }
    pairs_->setRowCount(int(campaign.pairs.size()));
    for (int row = 0; row < int(campaign.pairs.size()); ++row) {
        const registration::PairResult& p = campaign.pairs[size_t(row)];
        // An index outside the station list is shown as its number.
        const auto nameOf = [&](int index) {
            return index >= 0 && index < int(campaign.stations.size())
                       ? QString::fromStdString(campaign.stations[size_t(index)].name)
                       : QString::number(index);
        };
        fillRow(pairs_, row,
                {nameOf(p.first) + QStringLiteral(" \u2013 ") + nameOf(p.second), number(p.overlap * 100, 1) + '%',
                 QString::number(p.points), number(p.rmsM * 1000, 2), number(p.inliers * 100, 1) + '%',
                 p.accepted ? QStringLiteral("yes") : QStringLiteral("refused"), QString::fromStdString(p.reason)},
                !p.accepted);
    }
    // Column widths are fitted to the new contents after each fill.
    stations_->resizeColumnsToContents();
    pairs_->resizeColumnsToContents();
}

void CampaignTables::clear() { setCampaign({}); }

void CampaignTables::selectStation(int station)
{
    // Blocked so that selecting from the plan does not emit stationSelected back to it. A negative
    // index clears the selection.
    const QSignalBlocker blocker(stations_);
    if (station < 0)
        stations_->clearSelection();
    else
        stations_->selectRow(station);
}
