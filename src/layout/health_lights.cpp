/*
 * Paints three status lights with their names and opens or closes a detail panel on a tap or key.
 * refresh() copies the levels from StationHealth into m_levels, prompted by its changed signal and
 * by a timer, and painting, colour and tooltip all work from that copy. The panel deletes itself
 * when closed; m_panel is a QPointer that then becomes null, so the next tap builds a new panel.
 */
#include "layout/health_lights.h"

#include "services/health_report.h"
#include "services/print_tickets.h"
#include "widgets/health_dot.h"
#include "widgets/health_panel.h"
#include "widgets/touch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int margin = 6;
constexpr int rowHeight = 70;
constexpr int lightSize = 40;
constexpr int labelPixels = 14;
} // namespace

HealthLights::HealthLights(StationHealth* health, QWidget* parent)
    : QWidget(parent), m_health(health) {
    setObjectName(QStringLiteral("healthLights"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    // Without a health object the lights still work and stay at Fine.
    if (m_health)
        connect(m_health, &StationHealth::changed, this, &HealthLights::refresh);
    m_refreshTimer.setInterval(refreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &HealthLights::refresh);
    m_refreshTimer.start();
    // Fills in the tooltip and the real levels before the first paint.
    refresh();
}

// The panel is created with window(), not with this widget, so it has to be closed explicitly
// here.
HealthLights::~HealthLights() {
    if (m_panel)
        m_panel->close();
}

QSize HealthLights::sizeHint() const {
    // 2 * 6 + 8 + 3 * 70 = 230 pixels; the constructor fixes the widget to this height.
    return {80, 2 * margin + 8 + lightCount * rowHeight};
}

QColor HealthLights::color(Light light) const {
    return HealthDot::colorOf(m_levels[light]);
}

QString HealthLights::name(Light light) {
    switch (light) {
    case Sources:
        return QStringLiteral("Orders");
    case Printer:
        return QStringLiteral("Printer");
    case Sound:
        return QStringLiteral("Sound");
    }
    return {};
}

void HealthLights::refresh() {
    std::array<HealthLevel, lightCount> levels{HealthLevel::Fine, HealthLevel::Fine,
                                               HealthLevel::Fine};
    // The order must match the Light enum, whose values index this array.
    if (m_health)
        levels = {m_health->sourcesLevel(), m_health->printerLevel(), m_health->soundLevel()};
    // The tooltip is empty only before the first run. Testing it lets that run through even when
    // all levels equal the initial Fine.
    if (levels == m_levels && !toolTip().isEmpty())
        return;
    m_levels = levels;
    QStringList said;
    for (int light = 0; light < lightCount; ++light)
        said.append(name(Light(light)) + QLatin1Char(' ') + healthLevelName(m_levels[light]));
    setToolTip(said.join(QStringLiteral(", ")) + QStringLiteral(". Tap for details."));
    // Screen readers get the same sentence as the tooltip, so the state is not told by colour
    // alone.
    setAccessibleName(toolTip());
    update();
}

void HealthLights::setRefreshInterval(std::chrono::milliseconds interval) {
    m_refreshTimer.setInterval(interval);
}

// Handed on only when openPanel creates a panel; one that is already open keeps what it had.
void HealthLights::setTickets(PrintTickets* tickets) {
    m_tickets = tickets;
}

// Returns the panel already open, if there is one, and null when there is no health object to
// show.
HealthPanel* HealthLights::openPanel() {
    if (!m_panel && m_health) {
        auto* panel = new HealthPanel(m_health, window());
        panel->setAttribute(Qt::WA_DeleteOnClose);
        if (m_tickets)
            panel->setTickets(m_tickets);
        m_panel = panel;
        panel->showBeside(this);
    }
    return m_panel;
}

void HealthLights::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes Qt send the matching release here; the base class would ignore it
    // and pass it to the parent.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void HealthLights::mouseReleaseEvent(QMouseEvent* event) {
    // Sliding off the widget before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    togglePanel();
}

void HealthLights::keyPressEvent(QKeyEvent* event) {
    // A key that activateOnce does not take goes on to the base class.
    if (!Touch::activateOnce(event, [this] { togglePanel(); }))
        QWidget::keyPressEvent(event);
}

void HealthLights::togglePanel() {
    if (m_panel)
        m_panel->close();
    else
        openPanel();
}

void HealthLights::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(margin, margin, -margin, -margin), 10, 10);
    painter.fillPath(plate, HealthDot::plate);

    QFont label = font();
    label.setPixelSize(labelPixels);
    label.setBold(true);
    painter.setFont(label);
    const int top = margin + 4;
    for (int light = 0; light < lightCount; ++light) {
        // Rows start at 10, 80 and 150. In each, the light takes 40 pixels after a gap of 6, which
        // leaves 24 for the name.
        const int rowTop = top + light * rowHeight;
        const QRectF bounds((width() - lightSize) / 2.0, rowTop + 6, lightSize, lightSize);
        HealthDot::paint(painter, bounds, m_levels[light]);
        // Set anew for each row, so the name does not depend on the pen left by painting the dot.
        painter.setPen(Qt::white);
        painter.drawText(
            QRect(margin, rowTop + 6 + lightSize, width() - 2 * margin, rowHeight - lightSize - 6),
            Qt::AlignHCenter | Qt::AlignVCenter, name(Light(light)));
    }
}
