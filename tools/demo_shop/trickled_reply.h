#pragma once

#include "http_response.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QHttpServerResponder;
class QTcpSocket;

// Sends one reply slowly: the status line and headers at once, then the body a few bytes at a
// time, spread evenly over `seconds`, its last bytes only when they are over. A client sees data
// arrive all the while, yet has the whole reply only at the end. The server goes on serving other
// requests meanwhile. Deletes itself (later) once the reply is out or the client has gone.
class TrickledReply : public QObject {
    Q_OBJECT
public:
    TrickledReply(QHttpServerResponder&& responder, HttpResponse response, int seconds,
                  QObject* parent);
    ~TrickledReply() override;

private:
    // Writes the part of the body that is due by now.
    void sendDue();
    bool clientConnected() const;

    std::unique_ptr<QHttpServerResponder> m_responder;
    // Writing to a connection the client has closed crashes QHttpServer 6.4: every write first
    // looks whether the socket still stands and is connected.
    QPointer<QTcpSocket> m_socket;
    HttpResponse m_response;
    qsizetype m_sent = 0;
    qint64 m_durationMs;
    QElapsedTimer m_clock;
    QTimer m_ticks;
};
