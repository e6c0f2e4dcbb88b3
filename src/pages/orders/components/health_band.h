#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;
class StationHealth;

// A band across the top of the orders list, readable across a kitchen: one red line for each
// source that fails ("Shop https://a.example not answering since 9:42 PM: its orders may be
// missing"), one while receipts are not printing, and a green sign while orders are accepted
// automatically. Hidden while it has nothing to say.
class HealthBand : public QWidget {
    Q_OBJECT

public:
    explicit HealthBand(QWidget* parent = nullptr);

    static inline const QString autoAcceptText = QStringLiteral("Automatic accept is on");

    // The red lines for `health` (failing sources in the order they were added, then the
    // printer when `receiptsNotPrinting`).
    static QStringList problemLines(const StationHealth& health, bool receiptsNotPrinting);

    void setLines(const QStringList& problems, bool autoAccept);
    QStringList problems() const { return m_problems; }
    bool showsAutoAccept() const { return m_autoAccept; }

private:
    QLabel* makeLine(const QString& text, const QColor& background);

    QVBoxLayout* m_lines;
    QStringList m_problems;
    bool m_autoAccept = false;
};
