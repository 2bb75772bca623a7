// The registered campaign as two tables: the stations (status, heading, position, reason) and
// the pairs measured (overlap, points, residual, inliers, accepted or refused, reason); refused
// rows are marked in red.
#pragma once

#include "registration/registration.h"

#include <QWidget>

class QTableWidget;

class CampaignTables : public QWidget {
    Q_OBJECT
public:
    explicit CampaignTables(QWidget* parent = nullptr);

    void setCampaign(const registration::CampaignResult& campaign);
    void clear();
    // The station's row made current, as a click on the plan selects it.
    void selectStation(int station);

    QTableWidget* stations() const { return stations_; }
    QTableWidget* pairs() const { return pairs_; }

signals:
    void stationSelected(int station);

private:
    QTableWidget* stations_ = nullptr;
    QTableWidget* pairs_ = nullptr;
};

// The colour refused rows are written in.
QColor refusedRowColour();
