#pragma once

#include "http_request.h"

#include <QByteArray>
#include <optional>

// Reads HTTP/1.x requests from the bytes of one connection as they arrive, in any pieces.
// Bodies are framed by Content-Length (no chunked transfer coding). After an invalid request
// the parser gives nothing more: the connection answers with the error and closes.
class HttpRequestParser {
public:
    struct Outcome {
        enum class Kind { Incomplete, Request, Invalid };
        Kind kind = Kind::Incomplete;
        HttpRequest request;
        // For an invalid request: the status to answer with and why.
        int status = 0;
        QByteArray problem;
    };

    explicit HttpRequestParser(qsizetype maxHeaderBytes = 16 * 1024,
                               qsizetype maxBodyBytes = 1024 * 1024);

    void feed(const QByteArray& bytes);
    // The next complete request, if the bytes so far hold one.
    Outcome next();
    // True while part of a request has arrived.
    bool midRequest() const { return m_pending.has_value() || !m_buffer.isEmpty(); }

private:
    Outcome parseHead(const QByteArray& head);
    Outcome fail(int status, const QByteArray& problem);

    qsizetype m_maxHeaderBytes;
    qsizetype m_maxBodyBytes;
    QByteArray m_buffer;
    std::optional<HttpRequest> m_pending;
    qsizetype m_pendingBodyLength = 0;
    bool m_failed = false;
};
