#pragma once

#include <QFont>
#include <QTimer>
#include <QWidget>
#include <chrono>

// The new-order banner over the orders page: a wide bar that flashes between a lit red face and
// a pale face while the alert is on, so a new order is seen even when it cannot be heard. The
// page starts it when the alert begins and stops it when the alert ends; flashed() lets the page
// flash the new orders' cards in step. A tap on it says tapped().
class AlertBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds flashPeriod{500};
    static constexpr int bannerHeight = 72;
    // The space between the banner and the list below it.
    static constexpr int bannerGap = 12;

    explicit AlertBanner(QWidget* parent = nullptr);

    // How many new orders wait (0: none, the banner is about the printer); the text says so.
    void setNewOrderCount(int count);
    // The printer light is red; the text says so.
    void setReceiptsNotPrinting(bool notPrinting);
    static inline const QString notPrintingText = QStringLiteral("Receipts are not printing");
    QString text() const;

    // Shows the banner lit and flashing; stop() hides it.
    void start();
    void stop();
    bool isFlashing() const { return m_flash.isActive(); }
    // True while the red face shows.
    bool isLit() const { return m_lit; }

signals:
    void flashed(bool lit);
    // A tap on the banner: staff want the orders waiting.
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void toggle();

    QTimer m_flash;
    bool m_lit = true;
    int m_count = 1;
    bool m_notPrinting = false;
    // The words' font fitted to a width, kept between flashes.
    QString m_fittedWords;
    int m_fittedWidth = -1;
    QFont m_fittedFont;
};
