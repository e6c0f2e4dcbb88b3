#pragma once

#include "services/health_report.h"

#include <QCoroTask>

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <chrono>

class PrintTickets;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class StationHealth;

// The station's health in words, over the main window: per source its last successful check
// and what is wrong, the printer's last receipt or failure with its cause, and whether the alert
// sound can play (the words come from healthReport). With the print queue it lists the receipts
// not on paper yet (order, customer, since when, why) with "Print again" and "Cancel", and
// "Resume printer" while the printer is paused. It does not block the window behind it:
// staff keep working while it is open. "Close", Escape or a second tap on the lights close it.
// Read again on every change of the health and every refreshInterval.
class HealthPanel : public QDialog {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refreshInterval{2000};
    static constexpr int panelWidth = 640;

    HealthPanel(StationHealth* health, QWidget* parent);

    // What the panel shows now.
    const QList<HealthReportEntry>& report() const { return m_report; }
    // Shows the receipts of this print queue that are not on paper yet.
    void setTickets(PrintTickets* tickets);
    // At most this many receipts are listed; a line says how many more wait.
    static constexpr int listedTickets = 5;

    // Reads the health again and redraws the entries when their words or lights changed.
    void refresh();
    // How often the health is read without a change of it (tests shorten it).
    void setRefreshInterval(std::chrono::milliseconds interval);
    // Shows the panel beside `anchor` (the lights), its bottom level with the anchor's bottom,
    // kept inside the anchor's window: what does not fit scrolls inside the panel.
    void showBeside(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void rebuildTickets();
    // Sizes the panel to its content, at most the height of the anchor's window, and places it.
    void fitToWindow();
    QString ticketsSignature() const;
    // Runs a staff action on the print queue; its failure is shown under the receipts.
    void act(QCoro::Task<void> action, const QString& what);
    static QCoro::Task<void> runAction(QCoro::Task<void> action, QPointer<HealthPanel> panel,
                                       QString what);

    QPointer<QWidget> m_anchor;
    QScrollArea* m_scroll;
    QPointer<StationHealth> m_health;
    QPointer<PrintTickets> m_tickets;
    QWidget* m_ticketsBox;
    QVBoxLayout* m_ticketsLayout;
    QLabel* m_actionProblem;
    QString m_shownTickets;
    QList<HealthReportEntry> m_report;
    QWidget* m_entries;
    QVBoxLayout* m_entriesLayout;
    QTimer m_refreshTimer;
};
