#pragma once

#include "services/station_health.h"

#include <QList>
#include <QString>
#include <QStringList>

// One part of the station as the health panel tells it: a heading, its light and a few
// sentences in plain words for kitchen staff.
struct HealthReportEntry {
    QString title;
    HealthLevel level = HealthLevel::Fine;
    QStringList lines;

    bool operator==(const HealthReportEntry&) const = default;
};

// What the health panel says, read from `health` at its clock's "now": one entry per source (in
// the order they were reported; "Order sources" with a waiting line before the first poll), then
// the printer, then the alert sound. Times are the station's 12-hour form ("9:42 PM"), with the
// day in front when it is not today ("Tue 15th Dec 9:42 PM").
QList<HealthReportEntry> healthReport(const StationHealth& health);

// The words under each light of the sidebar: "Fine", "Failing", "Down".
QString healthLevelName(HealthLevel level);
