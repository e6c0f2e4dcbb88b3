/*
 * Turns the health of the shops and the printer into warning lines and shows them as coloured
 * labels. problemLines() only composes text and touches no widget; its result can be handed to
 * setLines(), which remembers what is shown, rebuilds the labels through makeLine() when something
 * changed, and hides the band when there is nothing to show.
 */
#include "pages/orders/components/health_band.h"

#include "common/date_time.h"
#include "pages/orders/components/orders_style.h"
#include "services/station_health.h"

#include <QVBoxLayout>

namespace {
constexpr int lineGap = 4;
constexpr int linePadding = 8;
} // namespace

HealthBand::HealthBand(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("healthBand"));
    m_lines = new QVBoxLayout(this);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(lineGap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

QStringList HealthBand::problemLines(const StationHealth& health, bool receiptsNotPrinting) {
    QStringList lines;
    for (const SourceHealth& source : health.sources()) {
        // failingSince is set only while a source fails, so a source without it adds no line.
        if (!source.record.failingSince)
            continue;
        lines.append(QStringLiteral("Shop %1 not answering since %2: its orders may be missing")
                         .arg(source.baseUrl, formatClockTime(source.record.failingSince->time())));
    }
    if (receiptsNotPrinting) {
        // The printer's condition comes first, then its recorded problem; with neither, the line
        // stands without a reason.
        QString why = health.printerCondition();
        if (why.isEmpty())
            why = health.printer().problem;
        lines.append(why.isEmpty() ? QStringLiteral("Receipts are not printing")
                                   : QStringLiteral("Receipts are not printing: ") + why);
    }
    return lines;
}

void HealthBand::setLines(const QStringList& problems, bool autoAccept) {
    // Equal input keeps the present labels. A first call with no problems and no automatic accept
    // also ends here, leaving the band hidden as constructed.
    if (problems == m_problems && autoAccept == m_autoAccept)
        return;
    m_problems = problems;
    m_autoAccept = autoAccept;
    // takeAt() gives up the item but leaves its widget alive, so both are deleted here.
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& problem : problems)
        m_lines->addWidget(makeLine(problem, OrdersStyle::red));
    if (autoAccept) {
        QLabel* sign = makeLine(autoAcceptText, OrdersStyle::completedGreen);
        sign->setObjectName(QStringLiteral("autoAcceptSign"));
        m_lines->addWidget(sign);
    }
    setVisible(!problems.isEmpty() || autoAccept);
}

QLabel* HealthBand::makeLine(const QString& text, const QColor& background) {
    auto* line = new QLabel(text, this);
    line->setObjectName(QStringLiteral("bandLine"));
    // Plain text stops QLabel from reading markup in an address or printer message.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(OrdersStyle::font(18, 700));
    // Without the fill, the palette's Window colour set below would not be painted.
    line->setAutoFillBackground(true);
    line->setContentsMargins(linePadding, linePadding, linePadding, linePadding);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, Qt::white);
    line->setPalette(colours);
    return line;
}
