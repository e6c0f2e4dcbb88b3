/*
 * Builds the dialog that either completes an order or moves its due time, and draws its green
 * button. The title is worked out once, in the constructor, from the customer name or order id and
 * the due time. The picker reports through a callback that stores its span in m_chosenDuration,
 * and chooseUpdateTime() reads it when its button is clicked. Both button handlers emit
 * actionChosen before they accept the dialog.
 */
#include "pages/orders/components/choose_time_dialog.h"

#include "common/date_time.h"
#include "common/errors.h"
#include "pages/orders/components/orders_style.h"
#include "pages/orders/components/time_spans.h"

#include "widgets/filled_button.h"
#include "widgets/touch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The green filled button of the dialog, drawn like the station's filled buttons.
class GreenButton : public QPushButton {
public:
    GreenButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setCursor(Qt::PointingHandCursor);
        // A push button inside a QDialog is auto-default, so without this Enter could press it.
        setAutoDefault(false);
        // Hover tracking makes Qt repaint when the mouse enters or leaves, which the underMouse()
        // shade in paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        setFont(bold);
        Touch::fitForFinger(this);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Text 100 pixels wide gives a button of 148; text 30 wide would give 78 and is raised to
        // 88.
        return {qMax(88, metrics.horizontalAdvance(text()) + 48),
                qMax(Touch::targetHeight, metrics.height() + 20)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = OrdersStyle::green;
        if (isDown())
            fill = fill.darker(120);
        else if (underMouse())
            fill = fill.darker(108);
        QPainterPath shape;
        // The half-pixel inset keeps the antialiased edge within the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, fill);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The dialog names the order it acts on: "Choose new time for Tom Wilson, due 4:30 PM".
QString titleFor(const OrderModel& order) {
    QString who = order.customer_name.value_or(QString()).trimmed();
    // A missing name and one of only spaces both fall back to the id.
    if (who.isEmpty())
        who = QStringLiteral("order %1").arg(order.order_id.value_or(QString()));
    QString title = QStringLiteral("Choose new time for %1").arg(who);
    try {
        title += QStringLiteral(", due %1").arg(order.orderDueTime());
    } catch (const FormatError&) {
        // No readable due time: the name alone.
    }
    return title;
}

} // namespace

ChooseTimeDialog::ChooseTimeDialog(OrderPtr order, std::shared_ptr<const Clock> clock,
                                   QWidget* parent)
    : ModalDialog(parent), m_order(std::move(order)), m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("chooseTimeDialog"));
    addTitle(titleFor(*m_order));

    // Until the picker calls back the span is zero, and an update then sets the due time to the
    // present moment.
    m_picker = new TimeSpans([this](std::chrono::seconds duration) { m_chosenDuration = duration; },
                             card());
    cardLayout()->addWidget(m_picker, 0, Qt::AlignLeft);

    // The match is exact, case included; any other value gives the collection wording.
    const bool delivery = m_order->delivery_collection == QStringLiteral("Delivery");
    m_readyButton = new GreenButton(delivery ? QStringLiteral("Ready for delivery")
                                             : QStringLiteral("Ready for collection"),
                                    card());
    m_readyButton->setObjectName(QStringLiteral("readyButton"));
    m_updateTimeButton = new FilledButton(QStringLiteral("Update time"), card());
    m_updateTimeButton->setObjectName(QStringLiteral("updateTimeButton"));
    QHBoxLayout* buttons = addButtonRow();
    buttons->addWidget(m_readyButton);
    buttons->addWidget(m_updateTimeButton);

    connect(m_readyButton, &QPushButton::clicked, this, &ChooseTimeDialog::chooseReady);
    connect(m_updateTimeButton, &QPushButton::clicked, this, &ChooseTimeDialog::chooseUpdateTime);
}

void ChooseTimeDialog::chooseReady() {
    emit actionChosen(OrderAction::Complete);
    accept();
}

void ChooseTimeDialog::chooseUpdateTime() {
    // The clock is read at the click, not when the dialog opened: opened at 4:00 and clicked at
    // 4:05 with 1200 seconds chosen, the order is due at 4:25.
    const QDateTime due = m_clock->now().addSecs(m_chosenDuration.count());
    // Written before the signal, so that a directly connected slot already finds the new time in
    // the order.
    m_order->order_for_time = formatDueTime(due);
    emit actionChosen(OrderAction::UpdateTime);
    accept();
}
