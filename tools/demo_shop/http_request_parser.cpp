/*
 * Cuts a growing byte buffer into HTTP requests in two stages: first the head, up to its empty
 * line, then as many body bytes as Content-Length announced. A checked head waits in m_pending
 * until its body is complete, so it is parsed once however the bytes are split. Bytes beyond a
 * request stay in the buffer for the next call. The first error is final: it empties the buffer
 * and makes feed() ignore further input.
 */
#include "http_request_parser.h"

#include <QList>

namespace {

bool isTokenChar(char c) {
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.contains(c);
}

bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

bool hasControlChars(const QByteArray& text) {
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return true;
    return false;
}

// Index just past the empty line that ends the head, or -1. Lines may end in CRLF or LF.
qsizetype headEnd(const QByteArray& buffer) {
    // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the line feed at index 24 is followed by CR LF, so
    // the result is 27, the full length. The size checks make an ending that is cut off count as
    // not yet found.
    for (qsizetype i = buffer.indexOf('\n'); i >= 0; i = buffer.indexOf('\n', i + 1)) {
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

// Stray line ends between requests are discarded, so they neither count as an empty request nor
// make midRequest() report one.
void dropLeadingEmptyLines(QByteArray& buffer) {
    qsizetype start = 0;
    while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n'))
        ++start;
    buffer.remove(0, start);
}

} // namespace

HttpRequestParser::HttpRequestParser(qsizetype maxHeaderBytes, qsizetype maxBodyBytes)
    : m_maxHeaderBytes(maxHeaderBytes), m_maxBodyBytes(maxBodyBytes) {}

void HttpRequestParser::feed(const QByteArray& bytes) {
    if (!m_failed)
        m_buffer.append(bytes);
}

// Every refusal goes through here, so that m_failed is set and no leftover bytes can be taken for
// another request.
HttpRequestParser::Outcome HttpRequestParser::fail(int status, const QByteArray& problem) {
    m_failed = true;
    m_buffer.clear();
    m_pending.reset();
    Outcome outcome;
    outcome.kind = Outcome::Kind::Invalid;
    outcome.status = status;
    outcome.problem = problem;
    return outcome;
}

// Call repeatedly until the outcome is Incomplete, since the buffer may hold several requests.
// After a failure the outcome is Incomplete as well.
HttpRequestParser::Outcome HttpRequestParser::next() {
    if (m_failed)
        return {};
    if (!m_pending) {
        dropLeadingEmptyLines(m_buffer);
        const qsizetype end = headEnd(m_buffer);
        if (end < 0) {
            // Bounds the buffer while the end of the head is still awaited: with the default limit
            // of 16384, 16385 bytes without an empty line are refused.
            if (m_buffer.size() > m_maxHeaderBytes)
                return fail(431, "request header too large");
            return {};
        }
        if (end > m_maxHeaderBytes)
            return fail(431, "request header too large");
        const QByteArray head = m_buffer.left(end);
        m_buffer.remove(0, end);
        Outcome parsed = parseHead(head);
        // parseHead() reports success with the default Incomplete outcome, so only Invalid is
        // passed on; an accepted head is now in m_pending.
        if (parsed.kind == Outcome::Kind::Invalid)
            return parsed;
    }
    // m_pending keeps its value here, and the next call resumes at this check.
    if (m_buffer.size() < m_pendingBodyLength)
        return {};
    Outcome outcome;
    outcome.kind = Outcome::Kind::Request;
    outcome.request = std::move(*m_pending);
    outcome.request.body = m_buffer.left(m_pendingBodyLength);
    m_buffer.remove(0, m_pendingBodyLength);
    m_pending.reset();
    m_pendingBodyLength = 0;
    return outcome;
}

HttpRequestParser::Outcome HttpRequestParser::parseHead(const QByteArray& head) {
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // The line end and the empty line that close the head leave empty strings at the end of the
    // split.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return fail(400, "empty request");

    HttpRequest request;
    const QList<QByteArray> parts = lines.first().split(' ');
    // Splitting at single spaces means that a doubled space gives four parts and is refused.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || hasControlChars(parts[1]))
        return fail(400, "malformed request line");
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    if (!request.version.startsWith("HTTP/"))
        return fail(400, "malformed request line");
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")
        return fail(505, "only HTTP/1.0 and HTTP/1.1 are supported");
    qsizetype pathEnd = request.target.indexOf('?');
    if (pathEnd < 0)
        pathEnd = request.target.size();
    request.path = request.target.left(pathEnd);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Refuses an empty name and a space before the colon. A folded line, which starts with a
        // space or tab, fails too.
        if (colon <= 0 || !isToken(line.left(colon)))
            return fail(400, "malformed header line");
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (hasControlChars(value))
            return fail(400, "malformed header value");
        request.headers.append({line.left(colon), value});
    }

    if (request.version == "HTTP/1.1" && !request.hasHeader("Host"))
        return fail(400, "missing Host header");
    // Bodies are measured by Content-Length alone, so the chunks of a coded body would otherwise
    // be read as the next request.
    if (request.hasHeader("Transfer-Encoding"))
        return fail(501, "transfer codings are not supported; send a Content-Length");

    std::optional<qsizetype> length;
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = !value.isEmpty();
        // Digits only, because toLongLong() would also accept a sign. A number too large for it
        // clears ok during the conversion.
        for (const char c : value)
            ok = ok && c >= '0' && c <= '9';
        const qlonglong parsed = ok ? value.toLongLong(&ok) : -1;
        // Repeated headers must agree: 5 and 5 give 5, but 5 and 6 are refused, as the end of the
        // body would be ambiguous.
        if (!ok || (length && *length != parsed))
            return fail(400, "invalid Content-Length");
        length = parsed;
    }
    if (length && *length > m_maxBodyBytes)
        return fail(413, "request body too large");

    // Stored only after all checks, so next() never waits for the body of a refused head. Without
    // a Content-Length the body is empty.
    m_pending = std::move(request);
    m_pendingBodyLength = length.value_or(0);
    return {};
}
