#pragma once

#include "services/station_health.h"
#include "widgets/health_panel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>

// The status area at the bottom of the sidebar: one light each for the order sources, the
// printer and the alert sound, on a dark plate, each with its name below. The levels depend on
// time (a failure turns red after two poll intervals), so they are read again on every change
// of the health and every refreshInterval. A tap opens the health panel over the window, or
// closes it when it is open.
class HealthLights : public QWidget {
    Q_OBJECT

public:
    enum Light { Sources, Printer, Sound };
    static constexpr int lightCount = 3;
    static constexpr std::chrono::milliseconds refreshInterval{2000};

    explicit HealthLights(StationHealth* health, QWidget* parent = nullptr);
    // An open panel closes with the lights.
    ~HealthLights() override;

    // The level each light shows now.
    HealthLevel level(Light light) const { return m_levels[light]; }
    QColor color(Light light) const;
    static QString name(Light light);
    // The open panel, or null.
    HealthPanel* panel() const { return m_panel; }

    // Reads the levels again; repaints when one changed.
    void refresh();
    // How often the levels are read without a change of the health (tests shorten it).
    void setRefreshInterval(std::chrono::milliseconds interval);
    // Opens the panel (a tap when it is closed).
    HealthPanel* openPanel();
    // The print queue the panel lists the receipts of.
    void setTickets(PrintTickets* tickets);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void togglePanel();

    QPointer<StationHealth> m_health;
    QPointer<PrintTickets> m_tickets;
    std::array<HealthLevel, lightCount> m_levels{HealthLevel::Fine, HealthLevel::Fine,
                                                 HealthLevel::Fine};
    QTimer m_refreshTimer;
    QPointer<HealthPanel> m_panel;
};
