#include "data/api_client.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/heap_trim.h"
#include "common/json_text.h"
#include "data/my_http_overrides.h"
#include "data/reply_charset.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

using Json = ApiClient::Json;

// What came back from one POST.
struct Exchange {
    std::optional<QString> transportError; // set when no complete HTTP reply arrived
    bool deadlinePassed = false;           // the reply was aborted at its deadline
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors that QNetworkReply reports for an HTTP status rather than for the transport.
bool isStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

double secondsOf(std::chrono::milliseconds duration) {
    return static_cast<double>(duration.count()) / 1000;
}

QString errorText(const QNetworkReply& reply) {
    if (MyHttpOverrides::deadlinePassed(reply))
        return QStringLiteral("no complete reply within %1 s")
            .arg(secondsOf(MyHttpOverrides::replyDeadline()));
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("no reply within %1 s")
            .arg(secondsOf(MyHttpOverrides::transferTimeout()));
    return reply.errorString();
}

// The staff's words for a reply that never arrived whole.
QString noAnswerProblem(const Exchange& reply, const QString& address) {
    if (reply.deadlinePassed)
        return QStringLiteral("No complete answer within %1 s")
            .arg(secondsOf(MyHttpOverrides::replyDeadline()));
    return QStringLiteral("No answer from %1").arg(address);
}

// A web page rather than data: declared as HTML, or HTML markup from its first character on.
bool isWebPage(const QByteArray& contentType, const QByteArray& body) {
    const QByteArray mediaType = contentType.split(';').constFirst().trimmed().toLower();
    if (mediaType == "text/html" || mediaType == "application/xhtml+xml")
        return true;
    QByteArrayView text(body);
    if (text.startsWith("\xef\xbb\xbf"))
        text = text.sliced(3);
    text = text.trimmed();
    const QByteArray head = text.first(qMin<qsizetype>(text.size(), 9)).toByteArray().toLower();
    return head.startsWith("<!doctype") || head.startsWith("<html");
}

// Statuses whose web page says something: a sign-in page, a redirect to one, or a proxy's.
bool webPageMatters(int status) {
    return status == 200 || (status >= 300 && status <= 399) || status == 401 || status == 403;
}

// The staff's words for a reply whose status or body cannot be used.
QString badReplyProblem(int status, bool webPage, bool statusAccepted) {
    if (webPage && webPageMatters(status))
        return ApiClient::webPageProblem;
    return statusAccepted ? QStringLiteral("Unreadable reply")
                          : QStringLiteral("HTTP %1").arg(status);
}

// Only https: the token and the secret never travel in clear text or to another kind of URL.
std::optional<QString> urlProblem(const QUrl& url) {
    if (!url.isValid())
        return QStringLiteral("the URL is not valid (%1)").arg(url.errorString());
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("only https URLs are used");
    if (url.host().isEmpty())
        return QStringLiteral("the URL names no host");
    return std::nullopt;
}

// Sends one POST through a client of its own and waits for the whole reply. The client and the
// reply are released with deleteLater, never while their signal is still being delivered.
QCoro::Task<Exchange> exchange(QUrl url, ApiClient::Headers headers, QByteArray body) {
    Exchange result;
    if (const auto problem = urlProblem(url)) {
        result.transportError = *problem;
        co_return result;
    }
    co_await MyHttpOverrides::whenReady();
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(
        MyHttpOverrides::createHttpClient());
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->post(request, body));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() ||
        (reply->error() != QNetworkReply::NoError && !isStatusError(reply->error()))) {
        result.transportError = errorText(*reply);
        result.deadlinePassed = MyHttpOverrides::deadlinePassed(*reply);
        co_return result;
    }
    result.status = status.toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    co_return result;
}

// The reply read by the station's JSON reader (which also takes the escape of a lone surrogate);
// nullopt when the text is not JSON. The parser's own message is not used: it quotes the text.
std::optional<Json> readJson(const QString& text) {
    try {
        return parseJson(text);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

constexpr qsizetype offThreadReplyBytes = 64 * 1024;

struct ParsedReply {
    bool decoded = false;     // false: the bytes are not valid text of their charset
    std::optional<Json> json; // nullopt: the text is not JSON
};

// Decodes and parses an orders reply; the raw bytes are released as soon as they are decoded.
// Touches no shared state: runs on any thread.
ParsedReply parseReply(QByteArray body, ReplyCharset charset) {
    ParsedReply result;
    std::optional<QString> text = decodeStrict(body, charset);
    body = QByteArray();
    if (!text)
        return result;
    result.decoded = true;
    result.json = readJson(*text);
    return result;
}

QString charsetName(ReplyCharset charset) {
    switch (charset) {
    case ReplyCharset::Utf8:
        return QStringLiteral("UTF-8");
    case ReplyCharset::Latin1:
        return QStringLiteral("ISO-8859-1");
    case ReplyCharset::Ascii:
        return QStringLiteral("US-ASCII");
    }
    return {};
}

} // namespace

ApiClient::Headers ApiClient::getHeaders(QString jwt) const {
    return {{QByteArray("Accept"), QByteArray("application/json")},
            {QByteArray("Content-Type"), QByteArray("application/json")},
            {QByteArray("Authorization"), "Bearer " + jwt.toUtf8()}};
}

QCoro::Task<Result<Json>> ApiClient::post(RemoteSourcePtr source, QString* problem) const {
    const auto failure = Result<Json>::fail(dataFetchingFailed);
    const auto say = [problem](QString words) {
        if (problem)
            *problem = std::move(words);
    };
    if (!source) {
        say(QStringLiteral("No source"));
        co_return failure;
    }
    const QString address = source->baseUrl + ordersPath;
    Headers headers = getHeaders(source->jwt);
    for (auto& [name, value] : headers) {
        if (name == "Content-Type" && !value.contains("charset="))
            value += "; charset=utf-8";
    }

    Exchange reply = co_await exchange(QUrl(address), std::move(headers), QByteArray("null"));
    if (reply.transportError) {
        printDiagnostic(
            QStringLiteral("Orders request to %1 failed: %2").arg(address, *reply.transportError));
        say(noAnswerProblem(reply, source->baseUrl));
        co_return failure;
    }
    const bool webPage = isWebPage(reply.contentType, reply.body);
    if (reply.status != 200 && reply.status != 401) {
        say(badReplyProblem(reply.status, webPage, false));
        co_return failure;
    }
    const qsizetype replyBytes = reply.body.size();

    const ReplyCharset charset = replyCharset(reply.contentType);
    // A large reply is decoded and parsed on a worker, so that the UI thread stays responsive.
    // (No co_await inside a conditional expression: GCC 12 miscompiles that.)
    ParsedReply parsed;
    if (reply.body.size() >= offThreadReplyBytes) {
        parsed = co_await takeWhenFinished(
            QtConcurrent::run(parseReply, std::move(reply.body), charset));
    } else {
        parsed = parseReply(std::move(reply.body), charset);
    }
    // Once this fetch's temporaries are gone (the trim runs after this event-loop turn).
    trimHeapAfter(replyBytes);
    if (!parsed.decoded) {
        printDiagnostic(QStringLiteral("Orders reply of %1 is not valid %2 text")
                            .arg(address, charsetName(charset)));
        say(badReplyProblem(reply.status, webPage, true));
        co_return failure;
    }
    std::optional<Json>& json = parsed.json;
    if (!json) {
        printDiagnostic(QStringLiteral("Orders reply of %1 (status %2) is not valid JSON%3")
                            .arg(address)
                            .arg(reply.status)
                            .arg(webPage ? QStringLiteral(" but a web page") : QString()));
        say(badReplyProblem(reply.status, webPage, true));
        co_return failure;
    }
    if (reply.status == 401) {
        say(QStringLiteral("Login refused"));
        co_return Result<Json>::fail(authenticationFailed, std::move(*json));
    }
    co_return Result<Json>::ok(std::move(*json));
}

QCoro::Task<Result<Json>> ApiClient::update(QString baseUrl, Json body, QString* problem) const {
    return postBody(baseUrl + updatePath, std::move(body), problem);
}

QCoro::Task<Result<Json>> ApiClient::login(RemoteSourcePtr source, Json body,
                                           QString* problem) const {
    if (!source)
        return postBody(QString(), std::move(body), problem);
    return postBody(source->baseUrl + loginPath, std::move(body), problem);
}

QCoro::Task<Result<Json>> ApiClient::postBody(QString url, Json body, QString* problem) const {
    const auto failure = Result<Json>::fail(updateFailed);
    const auto say = [problem](QString words) {
        if (problem)
            *problem = std::move(words);
    };
    const QByteArray bytes =
        QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));

    Headers headers;
    headers.append({QByteArray("content-type"), QByteArray("application/json")});
    const Exchange reply = co_await exchange(QUrl(url), std::move(headers), bytes);
    if (reply.transportError) {
        printDiagnostic(QStringLiteral("Request to %1 failed: %2").arg(url, *reply.transportError));
        say(noAnswerProblem(reply, url));
        co_return failure;
    }
    const bool webPage = isWebPage(reply.contentType, reply.body);
    if (reply.status < 200 || reply.status > 299) {
        printDiagnostic(QStringLiteral("Request to %1 failed: the server answered with status %2%3")
                            .arg(url)
                            .arg(reply.status)
                            .arg(webPage ? QStringLiteral(" and a web page") : QString()));
        say(badReplyProblem(reply.status, webPage, false));
        co_return failure;
    }
    if (reply.status != 200) {
        say(badReplyProblem(reply.status, false, false));
        co_return failure;
    }
    std::optional<Json> json = readJson(QString::fromUtf8(reply.body));
    if (!json) {
        printDiagnostic(QStringLiteral("Reply of %1 is not valid JSON%2")
                            .arg(url, webPage ? QStringLiteral(" but a web page") : QString()));
        say(badReplyProblem(reply.status, webPage, true));
        co_return failure;
    }
    co_return Result<Json>::ok(std::move(*json));
}
