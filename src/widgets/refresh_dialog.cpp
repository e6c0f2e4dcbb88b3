/*
 * Runs the callback inside the button's click handler and then closes the dialog as accepted, also
 * when the callback threw a std::exception, which is only printed. The busy state set before the
 * call is not taken back, so one dialog refreshes at most once.
 */
#include "widgets/refresh_dialog.h"

#include "common/diagnostics.h"
#include "widgets/busy_indicator.h"
#include "widgets/filled_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

RefreshDialog::RefreshDialog(QString message, std::function<void()> onRefresh, QWidget* parent)
    : ModalDialog(parent), m_onRefresh(std::move(onRefresh)) {
    m_title = addTitle(QStringLiteral("Refresh token"));
    m_busy = new BusyIndicator(card());
    m_busy->setObjectName(QStringLiteral("refreshBusyIndicator"));
    m_busy->setFixedSize(36, 36);
    m_busy->hide();
    cardLayout()->addWidget(m_busy, 0, Qt::AlignLeft);
    addMessage(message);
    m_button = new FilledButton(QStringLiteral("Refresh"), card());
    m_button->setObjectName(QStringLiteral("refreshButton"));
    addButtonRow()->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &RefreshDialog::refresh);
    m_button->setFocus();
}

void RefreshDialog::setLoading(bool loading) {
    m_isLoading = loading;
    m_title->setVisible(!loading);
    m_busy->setVisible(loading);
    m_button->setEnabled(!loading);
}

void RefreshDialog::refresh() {
    if (m_isLoading)
        return;
    setLoading(true);
    // The callback may lead to this dialog being deleted. The guard then turns null and accept()
    // is not called on a dead object.
    const QPointer<RefreshDialog> guard(this);
    try {
        if (m_onRefresh)
            m_onRefresh();
    } catch (const std::exception& error) {
        printDiagnostic(
            QStringLiteral("Refreshing failed: %1").arg(QString::fromUtf8(error.what())));
    }
    if (guard)
        accept();
}
