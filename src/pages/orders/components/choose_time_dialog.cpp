#include "pages/orders/components/choose_time_dialog.h"

#include "helpers/date_time.h"
#include "pages/orders/components/orders_style.h"
#include "pages/orders/components/time_spans.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* filledButton(const QString& text, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(OrdersStyle::font(15, 500));
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                         "none; border-radius: 4px; padding: 0 18px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(color.name(), color.darker(110).name()));
    return button;
}

} // namespace

ChooseTimeDialog::ChooseTimeDialog(OrderPtr order, std::shared_ptr<const Clock> clock,
                                   QWidget* parent)
    : QDialog(parent), m_order(std::move(order)), m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("chooseTimeDialog"));
    setWindowTitle(QStringLiteral("Choose new time"));
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(OrdersStyle::font(22, 400));
    layout->addWidget(title);

    m_picker =
        new TimeSpans([this](std::chrono::seconds duration) { m_chosenDuration = duration; }, this);
    layout->addWidget(m_picker, 0, Qt::AlignLeft);

    const bool delivery = m_order->delivery_collection == QStringLiteral("Delivery");
    m_readyButton = filledButton(delivery ? QStringLiteral("Ready for delivery")
                                          : QStringLiteral("Ready for collection"),
                                 OrdersStyle::green, this);
    m_readyButton->setObjectName(QStringLiteral("readyButton"));
    m_updateTimeButton = filledButton(QStringLiteral("Update time"), OrdersStyle::blue, this);
    m_updateTimeButton->setObjectName(QStringLiteral("updateTimeButton"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_readyButton);
    buttons->addWidget(m_updateTimeButton);
    layout->addLayout(buttons);

    connect(m_readyButton, &QPushButton::clicked, this, &ChooseTimeDialog::chooseReady);
    connect(m_updateTimeButton, &QPushButton::clicked, this, &ChooseTimeDialog::chooseUpdateTime);
}

void ChooseTimeDialog::chooseReady() {
    emit actionChosen(QStringLiteral("complete"));
    accept();
}

void ChooseTimeDialog::chooseUpdateTime() {
    const QDateTime due = m_clock->now().addSecs(m_chosenDuration.count());
    m_order->order_for_time = formatDueTime(due);
    emit actionChosen(QStringLiteral("update"));
    accept();
}
