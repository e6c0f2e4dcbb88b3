#include "trickled_reply.h"

#include "common/diagnostics.h"

#include <QHttpServerResponder>
#include <QTcpSocket>

namespace {
// How often a piece goes out.
constexpr int tickMs = 100;
} // namespace

TrickledReply::TrickledReply(QHttpServerResponder&& responder, HttpResponse response, int seconds,
                             QObject* parent)
    : QObject(parent), m_responder(std::make_unique<QHttpServerResponder>(std::move(responder))),
      m_socket(m_responder->socket()), m_response(std::move(response)),
      m_durationMs(qint64(seconds) * 1000) {
    if (!clientConnected()) {
        deleteLater();
        return;
    }
    m_response.sendHeadWith(*m_responder);
    // The head ends with the body's first piece: an empty one, so that it goes out now.
    m_responder->writeBody(m_response.body.constData(), 0);
    m_clock.start();
    connect(&m_ticks, &QTimer::timeout, this, &TrickledReply::sendDue);
    m_ticks.start(tickMs);
}

TrickledReply::~TrickledReply() = default;

bool TrickledReply::clientConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TrickledReply::sendDue() {
    if (!clientConnected()) {
        printDiagnostic(
            QStringLiteral("orvak-demo-shop: trickled reply dropped, the client has gone"));
        m_ticks.stop();
        deleteLater();
        return;
    }
    const qint64 elapsed = m_clock.elapsed();
    // In proportion to the time gone by; the last bytes only once it is all gone.
    const QByteArray& body = m_response.body;
    const qsizetype due = elapsed >= m_durationMs
                              ? body.size()
                              : qsizetype(qint64(body.size()) * elapsed / m_durationMs);
    if (due > m_sent) {
        m_responder->writeBody(body.constData() + m_sent, due - m_sent);
        m_sent = due;
    }
    if (m_sent == body.size()) {
        m_ticks.stop();
        deleteLater();
    }
}
