/*
 * Delivers one alert with libcurl and reports the result as an Outcome. send() prepares the
 * library, rejects an unusable recipient, then picks sendWebhook() or sendMail(); each makes its
 * own handle, sets its options and blocks in curl_easy_perform(). The mail path uploads the text
 * built by mailText() through readUpload() and gathers server replies with keepServerWords(), from
 * which failure() picks the wording. The webhook path posts JSON, discards the reply body and
 * judges by the HTTP status. Apart from libcurl's one-time set-up, calls share no state.
 */
#include "data/alert_senders.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// The limits overlap rather than add up: the 30 s cover the whole transfer, including the up to 10
// s spent connecting.
constexpr long connectSeconds = 10;
constexpr long transferSeconds = 30;

// libcurl's own process-wide set-up, which must run once before the first handle, whichever
// thread sends first. The flag guards that library state only; it holds none of ours.
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// The bytes libcurl uploads, handed out piece by piece.
struct Upload {
    QByteArray bytes;
    qsizetype at = 0;
};

// Returns 0 once all bytes are handed out, which tells libcurl that the upload is complete. With
// 20000 bytes and room for 16384, the calls return 16384, 3616 and then 0.
size_t readUpload(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const size_t room = size * count;
    const size_t left = size_t(upload->bytes.size() - upload->at);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->bytes.constData() + upload->at, n);
    upload->at += qsizetype(n);
    return n;
}

// Claims the whole piece as consumed, because libcurl treats a smaller count as a write error;
// without this callback the reply body would go to standard output.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The server's last reply line (SMTP), for the failure's words.
int keepServerWords(CURL*, curl_infotype type, char* data, size_t size, void* words) {
    // libcurl also passes its own notes and sent data here; only received lines count. Each
    // non-empty one replaces the one before, so the last remains. The data has no terminating
    // zero, hence the explicit size.
    if (type == CURLINFO_HEADER_IN) {
        const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
        if (!line.isEmpty())
            *static_cast<QString*>(words) = line;
    }
    return 0;
}

// Mail header text: plain ASCII as it is, anything else as an encoded word.
QByteArray headerText(const QString& text) {
    bool ascii = true;
    // A control character such as a line break also fails this test, so it goes into the base64
    // and cannot start another header line. For example, `é` becomes `=?UTF-8?B?w6k=?=`.
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

void setTrust(CURL* curl, const QString& caFile) {
    // The extra CA is added to the system's roots (the OpenSSL backend reads both).
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
}

// A last reply such as `250 OK` only shows that the previous step worked, so after a timeout the
// library's text stays; a reply starting with `535` replaces it.
AlertSenders::Outcome failure(CURLcode code, const char* errorBuffer, const QString& words) {
    QString problem = QString::fromUtf8(errorBuffer).trimmed();
    if (problem.isEmpty())
        problem = QString::fromUtf8(curl_easy_strerror(code));
    // The server's reply says most; a transport failure has none.
    if (!words.isEmpty() && words.front().isDigit() && !words.startsWith(QLatin1Char('2')) &&
        !words.startsWith(QLatin1Char('3')))
        problem = words;
    return {false, problem};
}

AlertSenders::Outcome sendMail(const OwnerAlert& alert, const QString& recipient,
                               const OwnerAlertSettings& settings, const QString& caFile) {
    if (settings.smtpHost.trimmed().isEmpty())
        return {false, QStringLiteral("No SMTP server is set")};
    Easy curl(curl_easy_init());
    if (!curl)
        return {false, QStringLiteral("The mail library cannot start")};
    const bool tls = settings.security == OwnerAlertSettings::Security::Tls;
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(tls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    settings.smtpHost.trimmed())
                               .arg(settings.smtpPort)
                               .toUtf8();
    const QByteArray from = "<" + settings.mailFrom().toUtf8() + ">";
    const QByteArray user = settings.smtpUser.toUtf8();
    const QByteArray password = settings.smtpPassword.toUtf8();
    // libcurl copies the string options but keeps only pointers to this list, the upload, the
    // error buffer and `words`, so they must stay in place until the transfer has ended.
    List to(curl_slist_append(nullptr, ("<" + recipient.trimmed().toUtf8() + ">").constData()));
    Upload upload{AlertSenders::mailText(alert, settings.mailFrom(), recipient.trimmed())};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString words;

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // On a plain smtp URL this demands STARTTLS: the transfer fails if the server does not offer
    // it, before the password or text is sent.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    setTrust(c, caFile);
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, to.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process when
    // sends run on several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, transferSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, keepServerWords);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &words);
    // libcurl calls the debug function only in verbose mode; without this `words` would stay
    // empty.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        return failure(code, errorBuffer, words);
    return {true, {}};
}

AlertSenders::Outcome sendWebhook(const OwnerAlert& alert, const QString& recipient,
                                  const QString& caFile) {
    Easy curl(curl_easy_init());
    if (!curl)
        return {false, QStringLiteral("The web library cannot start")};
    const QByteArray url = recipient.trimmed().toUtf8();
    // With `replace`, invalid UTF-8 in the alert becomes U+FFFD instead of making dump() throw.
    const QByteArray body = QByteArray::fromStdString(
        alert.toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    List headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect therefore ends the transfer, and a 302 is reported below as `HTTP 302`.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    setTrust(c, caFile);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, transferSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        QString problem = QString::fromUtf8(errorBuffer).trimmed();
        if (problem.isEmpty())
            problem = QString::fromUtf8(curl_easy_strerror(code));
        // libcurl names the URL in a few texts: never the token it may carry.
        problem.replace(recipient.trimmed(), OwnerAlertSettings::shownName(recipient));
        return {false, problem};
    }
    long status = 0;
    // curl_easy_perform() also succeeds for error replies, so the status decides: 204 counts as
    // sent, 404 gives `HTTP 404`.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return {false, QStringLiteral("HTTP %1").arg(status)};
    return {true, {}};
}

} // namespace

namespace AlertSenders {

QByteArray mailText(const OwnerAlert& alert, const QString& from, const QString& recipient) {
    // Mail dates need English day and month names, whatever the station's language.
    const QLocale c = QLocale::c();
    // An alert without a valid time gets the current one, shared by the Date header and the
    // `Raised at` line.
    const QDateTime raised =
        alert.raisedAt.isValid() ? alert.raisedAt : QDateTime::currentDateTime();
    // Minutes from UTC, signed. An offset of -12600 s gives -210, printed as `-0330`: the sign
    // comes first, then 210 / 60 and 210 % 60, each padded to two digits.
    const int offset = raised.offsetFromUtc() / 60;
    QByteArray text;
    text += "Date: " + c.toString(raised, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
            QStringLiteral("%1%2%3\r\n")
                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
                .toLatin1();
    text += "From: Orvak <" + from.toUtf8() + ">\r\n";
    text += "To: <" + recipient.toUtf8() + ">\r\n";
    text += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
            "@orvak>\r\n";
    text += "Subject: " + headerText(QStringLiteral("Orvak: ") + alert.text) + "\r\n";
    text += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // The empty string makes the blank line after the alert's text.
    QStringList lines{alert.text, QString()};
    if (!alert.shop.isEmpty())
        lines.append(QStringLiteral("Shop: %1").arg(alert.shop));
    if (!alert.orderId.isEmpty())
        lines.append(QStringLiteral("Order: %1").arg(alert.orderId));
    if (alert.since.isValid())
        lines.append(QStringLiteral("Since: %1").arg(alert.since.toString(Qt::ISODate)));
    lines.append(QStringLiteral("Raised at: %1").arg(raised.toString(Qt::ISODate)));
    lines.append(QStringLiteral("Event: %1").arg(alert.event));
    // libcurl doubles a leading dot itself.
    for (const QString& line : std::as_const(lines))
        text += line.toUtf8() + "\r\n";
    return text;
}

Outcome send(const OwnerAlert& alert, const QString& recipient, const OwnerAlertSettings& settings,
             const QString& caFile) {
    initialiseCurl();
    if (const QString problem = OwnerAlertSettings::recipientProblem(recipient); !problem.isEmpty())
        return {false, problem};
    return OwnerAlertSettings::isWebhook(recipient) ? sendWebhook(alert, recipient, caFile)
                                                    : sendMail(alert, recipient, settings, caFile);
}

} // namespace AlertSenders
