#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

class QWidget;

// A thick ring around the widget that has the keyboard focus, in whichever window it is, shown
// while the focus moves by the keyboard (Tab, Shift+Tab, a shortcut) and hidden by a press of
// the mouse or a finger. Widgets with the property ownFocusRing draw their own and are left to
// it. Watches the whole application; one per application.
class FocusRing : public QObject {
    Q_OBJECT

public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    static constexpr int ringWidth = 3;
    static inline const QColor colour{0xFF1565C0u};
    static inline const char* ownFocusRing = "ownFocusRing";

    // The widget ringed now, or null.
    QWidget* target() const;
    // The ring itself (for tests), or null.
    QWidget* ring() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* target);
    void place();
    void hide();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
};
