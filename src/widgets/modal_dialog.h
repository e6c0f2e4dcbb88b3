#pragma once

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// Base of the station's dialogs. The dialog covers its parent's window with a dark translucent
// barrier and shows its content on a card in the middle. The barrier is a child of that window,
// drawn into the window itself, so it looks the same with or without a compositor; while it is
// up it takes every tap on the window and keeps the keyboard focus on its card (open it with
// open(), never exec()). A tap on the barrier outside the card closes it as rejected, as does
// Escape. Several dialogs stack: the later one lies on top and takes the input. Without a parent
// the dialog is a window of its own, covering the screen.
class ModalDialog : public QDialog {
    Q_OBJECT

public:
    explicit ModalDialog(QWidget* parent);

    // The panel holding the dialog's content; the rest of the dialog is barrier.
    QWidget* card() const { return m_card; }

protected:
    // A title line on the card ("dialogTitle").
    QLabel* addTitle(const QString& text);
    // A plain-text paragraph on the card ("dialogMessage").
    QLabel* addMessage(const QString& text);
    // The right-aligned row for the dialog's buttons, at the bottom of the card.
    QHBoxLayout* addButtonRow();
    QVBoxLayout* cardLayout() const { return m_cardLayout; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void coverWindow();
    bool isOnBarrier(const QPointF& position) const;

    QWidget* m_card;
    QVBoxLayout* m_cardLayout;
    QPointer<QWidget> m_coveredWindow;
    QPointer<QWidget> m_focusBefore; // the window's focus when the dialog opened
    bool m_pressedOnBarrier = false;
};
