#pragma once

#include <QPushButton>

class BusyIndicator;

// A text button that shows a spinning indicator instead of its label, and cannot be pressed,
// while it is busy.
class BusyButton : public QPushButton {
    Q_OBJECT

public:
    explicit BusyButton(const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeIndicator();

    QString m_label;
    bool m_busy = false;
    BusyIndicator* m_indicator;
};
