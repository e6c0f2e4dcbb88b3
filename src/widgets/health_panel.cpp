/*
 * Shows the station's health report and the receipts not on paper in one scrolling body. Signals
 * from both sources and a timer lead to refresh(), which compares each part with what is shown
 * before rebuilding it. A rebuild replaces the rows and ends in fitToWindow(), which sets the
 * body's height and the panel's place beside its anchor. The buttons on receipts hand a coroutine
 * to act(), and a failure comes back as a red line below the lists.
 */
#include "widgets/health_panel.h"

#include "common/async.h"
#include "common/date_time.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/print_tickets.h"
#include "services/station_health.h"
#include "widgets/filled_button.h"
#include "widgets/health_dot.h"
#include "widgets/text_button.h"
#include "widgets/touch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int radius = 14;
constexpr int dotSize = 30;
constexpr int inset = 4; // a rim around the card, drawn in the plate colour
constexpr int sideMargin = inset + 24;
// The margins take 28 pixels on each side, so the body is 56 narrower than the panel.
// fitToWindow() measures the body at this same width.
constexpr int bodyWidth = HealthPanel::panelWidth - 2 * sideMargin;
// Room kept free between the panel and the edges of its window.
constexpr int windowMargin = 8;

// The light of one entry.
class EntryDot : public QWidget {
public:
    // The level is fixed for the dot's life; a changed level arrives with the new row that
    // rebuild() makes.
    EntryDot(HealthLevel level, QWidget* parent) : QWidget(parent), m_level(level) {
        setFixedSize(dotSize, dotSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        HealthDot::paint(painter, QRectF(rect()), m_level);
    }

private:
    HealthLevel m_level;
};

QLabel* textLabel(const QString& text, int pixels, int weight, const QColor& color,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The panel's width decides where lines break; a word longer than a line does not widen it.
    QSizePolicy sizing(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A wrapped label needs more height the narrower it is. This flag lets layouts ask for that
    // height, which fitToWindow() relies on.
    sizing.setHeightForWidth(true);
    label->setSizePolicy(sizing);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

} // namespace

HealthPanel::HealthPanel(StationHealth* health, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_health(health) {
    setObjectName(QStringLiteral("healthPanel"));
    setWindowTitle(QStringLiteral("Station health"));
    setModal(false);
    // Leaves the area outside the rounded corners see-through; paintEvent() draws everything that
    // is to be opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sideMargin, inset + 20, sideMargin, inset + 16);
    layout->setSpacing(14);
    // Ties the dialog's size to the layout's size hint, so it follows when the scroll area is
    // given another height.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = textLabel(windowTitle(), 26, 700, QColor(0x26, 0x32, 0x38), this);
    title->setObjectName(QStringLiteral("healthPanelTitle"));
    layout->addWidget(title);

    // Entries, receipts and the last action's problem scroll inside the panel when they are
    // taller than the window leaves room for.
    m_scroll = Touch::verticalScrollArea(QStringLiteral("healthPanelScroll"), this);
    // As wide as the panel allows; the body follows the viewport, narrower by the scroll bar
    // when one shows, and its lines wrap to that width.
    m_scroll->setFixedWidth(bodyWidth);
    // Created without a parent because setWidget() below takes ownership of it.
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(14);
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget() turned it on
    layout->addWidget(m_scroll);

    m_entries = new QWidget(body);
    m_entriesLayout = new QVBoxLayout(m_entries);
    m_entriesLayout->setContentsMargins(0, 0, 0, 0);
    m_entriesLayout->setSpacing(18);
    bodyLayout->addWidget(m_entries);

    m_ticketsBox = new QWidget(body);
    m_ticketsBox->setObjectName(QStringLiteral("healthTickets"));
    m_ticketsLayout = new QVBoxLayout(m_ticketsBox);
    m_ticketsLayout->setContentsMargins(0, 0, 0, 0);
    m_ticketsLayout->setSpacing(10);
    // Stays hidden until rebuildTickets() finds a receipt or a paused printer to show.
    m_ticketsBox->hide();
    bodyLayout->addWidget(m_ticketsBox);
    m_actionProblem = textLabel(QString(), 18, 600, QColor(0xB7, 0x1C, 0x1C), body);
    m_actionProblem->setObjectName(QStringLiteral("healthActionProblem"));
    m_actionProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_actionProblem->hide();
    bodyLayout->addWidget(m_actionProblem);
    bodyLayout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new FilledButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("healthPanelClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Without a health source the panel still works, with no entries.
    if (m_health)
        connect(m_health, &StationHealth::changed, this, &HealthPanel::refresh);
    // The timer picks up changes in the report or the receipts that come without a changed()
    // signal.
    m_refreshTimer.setInterval(refreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &HealthPanel::refresh);
    m_refreshTimer.start();
    // Comes last, since it fills m_entriesLayout and measures the scroll area, which must both
    // exist.
    rebuild();
}

void HealthPanel::refresh() {
    // Receipts come first because the return below, taken when there is no health source, must not
    // skip them.
    if (m_tickets && ticketsSignature() != m_shownTickets)
        rebuildTickets();
    if (!m_health)
        return;
    const QList<HealthReportEntry> report = healthReport(*m_health);
    // Unchanged rows are left alone, so a refresh does not needlessly replace the widgets on
    // screen. An empty report is rebuilt each time, which creates no rows.
    if (report == m_report && !m_report.isEmpty())
        return;
    rebuild();
}

// A null source is accepted: it empties the list and hides the receipts' box.
void HealthPanel::setTickets(PrintTickets* tickets) {
    m_tickets = tickets;
    if (m_tickets)
        connect(m_tickets, &PrintTickets::changed, this, &HealthPanel::refresh);
    rebuildTickets();
}

// Sums up the receipts as text so that refresh() can compare them with one string. Each ticket
// gives one line, and the state of the printer another. The busy flag is part of it, so the row's
// buttons are rebuilt as enabled once an action has ended.
QString HealthPanel::ticketsSignature() const {
    if (!m_tickets)
        return QString();
    QStringList parts;
    for (const Ticket& ticket : m_tickets->notOnPaper())
        parts.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(ticket.number)
                         .arg(int(ticket.state))
                         .arg(ticket.printerId, ticket.why, ticket.customer)
                         .arg(ticket.since.toMSecsSinceEpoch())
                         .arg(ticket.busy));
    // Added even when not paused, as an empty part. With no tickets the whole text is then empty,
    // the same as without a source.
    parts.append(m_tickets->printerPaused() ? QStringLiteral("paused") : QString());
    return parts.join(QLatin1Char('\n'));
}

void HealthPanel::rebuildTickets() {
    // Remembers what is about to be shown; refresh() compares the next signature with this one.
    m_shownTickets = ticketsSignature();
    // takeAt() only removes the item from the layout. The row widget is still a child of
    // m_ticketsBox and would stay on screen unless deleted as well.
    while (QLayoutItem* item = m_ticketsLayout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    const QList<Ticket> tickets = m_tickets ? m_tickets->notOnPaper() : QList<Ticket>();
    const bool paused = m_tickets && m_tickets->printerPaused();
    // A paused printer shows the box even without receipts, or the button to resume it would be
    // out of reach.
    m_ticketsBox->setVisible(!tickets.isEmpty() || paused);
    const QColor ink(0x26, 0x32, 0x38);
    const QColor softInk(0x45, 0x5A, 0x64);
    if (paused) {
        auto* resume = new FilledButton(QStringLiteral("Resume printer"), m_ticketsBox);
        resume->setObjectName(QStringLiteral("resumePrinter"));
        connect(resume, &QPushButton::clicked, this, [this] {
            if (m_tickets)
                act(m_tickets->resumePrinter(), QStringLiteral("Resuming the printer"));
        });
        m_ticketsLayout->addWidget(resume, 0, Qt::AlignLeft);
    }
    if (!tickets.isEmpty()) {
        auto* heading =
            textLabel(QStringLiteral("Receipts not on paper"), 21, 700, ink, m_ticketsBox);
        m_ticketsLayout->addWidget(heading);
    }
    // At most listedTickets rows are built; the rest are only counted in a line below.
    for (qsizetype i = 0; i < tickets.size() && i < listedTickets; ++i) {
        const Ticket& ticket = tickets.at(i);
        auto* row = new QWidget(m_ticketsBox);
        row->setObjectName(QStringLiteral("healthTicket"));
        row->setProperty("ticketNumber", ticket.number);
        auto* columns = new QHBoxLayout(row);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A ticket's own title wins. Otherwise the order number stands for it, with the customer
        // added when known: order 41 without a customer reads "Order 41".
        const QString who =
            !ticket.title.isEmpty() ? ticket.title
            : ticket.customer.isEmpty()
                ? QStringLiteral("Order %1").arg(ticket.orderId)
                : QStringLiteral("Order %1, %2").arg(ticket.orderId, ticket.customer);
        auto* title = textLabel(who, 19, 600, ink, row);
        title->setObjectName(QStringLiteral("healthTicketTitle"));
        texts->addWidget(title);
        const QString where = ticket.onBackup
                                  ? QStringLiteral("the backup printer '%1'").arg(ticket.printerId)
                                  : QStringLiteral("printer '%1'").arg(ticket.printerId);
        const QString since = formatClockTime(ticket.since.toLocalTime().time());
        // These two outcomes need someone to look at the printer, so their line is red; the others
        // stay in the soft colour.
        const bool toStaff = ticket.state == JobState::Failed || ticket.state == JobState::Unknown;
        // Failed says it did not print, while Unknown leaves it open. Any state other than these
        // two and Printing reads as waiting, with the local time since when.
        const QString state =
            ticket.state == JobState::Failed
                ? QStringLiteral("Did not print on %1: %2").arg(where, ticket.why)
            : ticket.state == JobState::Unknown
                ? QStringLiteral("May not have printed on %1: %2").arg(where, ticket.why)
                : QStringLiteral("%1 on %2 since %3")
                      .arg(ticket.state == JobState::Printing ? QStringLiteral("Printing")
                                                              : QStringLiteral("Waiting"),
                           where, since);
        auto* line = textLabel(state, 17, 400, toStaff ? QColor(0xB7, 0x1C, 0x1C) : softInk, row);
        line->setObjectName(QStringLiteral("healthTicketLine"));
        texts->addWidget(line);
        columns->addLayout(texts, 1);
        // The handlers run after the ticket list of this call is gone, so they capture the number
        // by value and not the reference.
        const int number = ticket.number;
        auto* again = new FilledButton(QStringLiteral("Print again"), row);
        again->setObjectName(QStringLiteral("printAgain"));
        connect(again, &QPushButton::clicked, this, [this, number] {
            if (m_tickets)
                act(m_tickets->printAgain(number), QStringLiteral("Printing the receipt again"));
        });
        auto* cancel = new TextButton(QStringLiteral("Cancel"), row);
        cancel->setObjectName(QStringLiteral("cancelTicket"));
        connect(cancel, &QPushButton::clicked, this, [this, number] {
            if (m_tickets)
                act(m_tickets->cancel(number), QStringLiteral("Cancelling the receipt"));
        });
        // One action at a time per ticket: a second tap must not send a second receipt.
        again->setEnabled(!ticket.busy);
        cancel->setEnabled(!ticket.busy);
        columns->addWidget(again, 0, Qt::AlignVCenter);
        columns->addWidget(cancel, 0, Qt::AlignVCenter);
        m_ticketsLayout->addWidget(row);
    }
    if (tickets.size() > listedTickets) {
        // With three tickets above the limit this reads "and 3 more".
        auto* more = textLabel(QStringLiteral("and %1 more").arg(tickets.size() - listedTickets),
                               17, 400, softInk, m_ticketsBox);
        m_ticketsLayout->addWidget(more);
    }
    fitToWindow();
}

void HealthPanel::act(QCoro::Task<void> action, const QString& what) {
    // The problem of an earlier action disappears as soon as a new one starts.
    m_actionProblem->hide();
    startDetached(runAction(std::move(action), QPointer<HealthPanel>(this), what), what);
}

// The action may outlast the panel, so the panel is reached through a guarded pointer. The
// parameters are taken by value because they live on in the coroutine while it is suspended;
// references could dangle by then.
QCoro::Task<void> HealthPanel::runAction(QCoro::Task<void> action, QPointer<HealthPanel> panel,
                                         QString what) {
    try {
        co_await std::move(action);
    } catch (const std::exception& error) {
        // Printed whether or not the panel still exists, so a failure after its destruction leaves
        // a trace.
        printDiagnostic(QStringLiteral("%1 failed: %2").arg(what, errorText(error)));
        if (panel) {
            panel->m_actionProblem->setText(errorText(error));
            panel->m_actionProblem->show();
            // The message takes up height in the body, so the panel has to be measured and placed
            // again.
            panel->fitToWindow();
        }
    }
}

void HealthPanel::setRefreshInterval(std::chrono::milliseconds interval) {
    // The timer is already running and goes on with the new interval from here.
    m_refreshTimer.setInterval(interval);
}

void HealthPanel::rebuild() {
    // Kept as the state on screen, for refresh() to compare with the next report.
    m_report = m_health ? healthReport(*m_health) : QList<HealthReportEntry>();
    // The loop ends when takeAt() returns null for an empty layout. Only widgets are ever added to
    // this one, so there is no nested layout to delete.
    while (QLayoutItem* item = m_entriesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor ink(0x26, 0x32, 0x38);
    const QColor softInk(0x45, 0x5A, 0x64);
    // The const view keeps the loop from detaching, and so copying, the shared list.
    for (const HealthReportEntry& entry : std::as_const(m_report)) {
        auto* row = new QWidget(m_entries);
        row->setObjectName(QStringLiteral("healthEntry"));
        auto* columns = new QHBoxLayout(row);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(16);
        columns->addWidget(new EntryDot(entry.level, row), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* title = textLabel(entry.title, 21, 700, ink, row);
        title->setObjectName(QStringLiteral("healthEntryTitle"));
        texts->addWidget(title);
        for (int i = 0; i < entry.lines.size(); ++i) {
            // The first line says what is wrong when something is: it stands out.
            const bool problem = i == 0 && entry.level != HealthLevel::Fine;
            auto* line = textLabel(entry.lines.at(i), 19, problem ? 600 : 400,
                                   problem ? QColor(0xB7, 0x1C, 0x1C) : softInk, row);
            line->setObjectName(QStringLiteral("healthEntryLine"));
            texts->addWidget(line);
        }
        columns->addLayout(texts, 1);
        m_entriesLayout->addWidget(row);
    }
    fitToWindow();
}

void HealthPanel::showBeside(QWidget* anchor) {
    m_anchor = anchor;
    // Size and place are set before show(), so the panel does not first appear somewhere else.
    // With a null anchor it takes its full height and is not moved.
    fitToWindow();
    show();
    // Brings a panel that is already open, but covered, to the front.
    raise();
}

void HealthPanel::fitToWindow() {
    QWidget* body = m_scroll->widget();
    // The body's height at the width it gets; taller than the room, it scrolls and its
    // lines wrap a scroll bar narrower.
    body->layout()->activate();
    // Wrapped text has no single natural height, so the body is asked for its height at the width
    // it will have.
    int bodyHeight =
        body->hasHeightForWidth() ? body->heightForWidth(bodyWidth) : body->sizeHint().height();
    QWidget* window = m_anchor ? m_anchor->window() : nullptr;
    if (window) {
        // The panel without its body: title, buttons, margins and spacing.
        m_scroll->setFixedHeight(0);
        adjustSize();
        // In a window 800 high, with 184 for title, buttons and margins, the room is 800 - 16 -
        // 184 = 600. A body of 900 is cut to 600 and scrolls; one of 300 keeps its height. In a
        // very low window the room would be negative and counts as 0.
        const int room = window->height() - 2 * windowMargin - height();
        bodyHeight = std::clamp(bodyHeight, 0, std::max(room, 0));
    }
    m_scroll->setFixedHeight(bodyHeight);
    // Must come before the placing below, which uses the final height().
    adjustSize();
    if (!window)
        return;
    const QPoint anchorBottomRight =
        m_anchor->mapTo(window, QPoint(m_anchor->width(), m_anchor->height()));
    // The panel stands to the right of the anchor with their bottom edges level. An anchor ending
    // at (90, 780) and a panel 400 high give (98, 380).
    QPoint topLeft(anchorBottomRight.x() + windowMargin, anchorBottomRight.y() - height());
    // Keeps the panel inside the window's height: in a window 800 high, a panel of 400 may start
    // between 8 and 392. The inner max() keeps the upper limit from falling below the lower one,
    // which std::clamp does not allow.
    topLeft.setY(std::clamp(topLeft.y(), windowMargin,
                            std::max(windowMargin, window->height() - windowMargin - height())));
    // The dialog is a window of its own, so move() expects screen coordinates.
    move(window->mapToGlobal(topLeft));
}

void HealthPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    // The outer radius is 14 + 4 = 18, so the rim keeps its width of 4 around the corners.
    outer.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + inset,
                         radius + inset);
    painter.fillPath(outer, HealthDot::plate);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.fillPath(card, Qt::white);
}
