#pragma once

#include "common/clock.h"
#include "models/order_action.h"
#include "models/order_model.h"
#include "widgets/modal_dialog.h"

#include <chrono>
#include <memory>

class QPushButton;
class TimeSpans;

// "Choose new time" for an accepted order, named in the title ("Choose new time for Tom Wilson,
// due 4:30 PM"): mark it ready (complete it), or move its due time to now plus the span chosen in
// the picker. Either button reports its action and closes at once; closing any other way changes
// nothing.
class ChooseTimeDialog : public ModalDialog {
    Q_OBJECT

public:
    ChooseTimeDialog(OrderPtr order, std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);

    // The order it acts on.
    OrderPtr order() const { return m_order; }
    std::chrono::seconds chosenDuration() const { return m_chosenDuration; }
    TimeSpans* picker() const { return m_picker; }
    QPushButton* readyButton() const { return m_readyButton; }
    QPushButton* updateTimeButton() const { return m_updateTimeButton; }

signals:
    // Complete, or UpdateTime after the new due time was written into the order.
    void actionChosen(OrderAction action);

private:
    void chooseReady();
    void chooseUpdateTime();

    OrderPtr m_order;
    std::shared_ptr<const Clock> m_clock;
    std::chrono::seconds m_chosenDuration{0};
    TimeSpans* m_picker;
    QPushButton* m_readyButton;
    QPushButton* m_updateTimeButton;
};
