#pragma once

#include <QWidget>

class PulsingRing;

// Shown while the page has no orders yet: a notice that the screen fills by itself, with a
// pulsing ring.
class WaitingForOrder : public QWidget {
    Q_OBJECT

public:
    explicit WaitingForOrder(QWidget* parent = nullptr);

    PulsingRing* ring() const { return m_ring; }

private:
    PulsingRing* m_ring;
};
