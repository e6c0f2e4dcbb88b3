#pragma once

#include "models/remote_source.h"

#include <QWidget>

class QToolButton;

// One saved source in the URL settings list: a green globe, the base URL and a red delete
// button. The card lights up under the pointer; a click anywhere but on the delete button
// chooses it.
class UrlCard : public QWidget {
    Q_OBJECT

public:
    explicit UrlCard(RemoteSourcePtr source, QWidget* parent = nullptr);

    RemoteSourcePtr source() const { return m_source; }
    // The base URL as the card shows it.
    QString shownUrl() const { return m_shownUrl; }
    bool isHovered() const { return m_hovered; }
    QToolButton* deleteButton() const { return m_delete; }

signals:
    void chosen(const RemoteSourcePtr& source);
    void deleteRequested(const RemoteSourcePtr& source);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    RemoteSourcePtr m_source;
    QString m_shownUrl;
    QToolButton* m_delete;
    bool m_hovered = false;
    bool m_pressed = false;
};
