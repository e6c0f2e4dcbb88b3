#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A network receipt printer of the tests' own on 127.0.0.1 (raw, port 9100 style): every
// connection is one job, stored whole once the sender closes it. It can be switched off (nothing
// listens, open connections are dropped) and on again on the same port.
class SocketPrinter : public QObject {
    Q_OBJECT

public:
    explicit SocketPrinter(QObject* parent = nullptr);

    bool switchOn();
    void switchOff();
    quint16 port() const { return m_port; }
    // "socket://127.0.0.1:PORT", for lpadmin -v.
    QString deviceUri() const;
    // The jobs received whole, oldest first.
    const QList<QByteArray>& jobs() const { return m_jobs; }
    // Also writes each job received from now on into `folder` as a numbered PDF file, as the
    // station's folder printer numbers them ("000001-Document.pdf").
    void saveJobsTo(const QString& folder) { m_folder = folder; }
    // While holding, the printer takes new connections and then stops answering: it reads next
    // to nothing and never ends the job, as a printer that hangs part way through does.
    void setHolding(bool holding) { m_holding = holding; }
    // Connections taken while holding.
    int held() const { return static_cast<int>(m_held.size()); }

private:
    void accept();

    QTcpServer m_server;
    quint16 m_port = 0;
    QList<QByteArray> m_jobs;
    QString m_folder;
    QList<QTcpSocket*> m_open;
    QList<QTcpSocket*> m_held;
    bool m_holding = false;
};
