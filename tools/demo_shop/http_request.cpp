/*
 * Copies a QHttpServerRequest into the plain structure the handlers use, and looks up headers in
 * it without regard to case.
 */
#include "http_request.h"

#include <QHttpServerRequest>
#include <QMetaEnum>

HttpRequest HttpRequest::from(const QHttpServerRequest& request) {
    HttpRequest converted;
    // The enum key is spelled like Post, hence the upper-casing to "POST".
    converted.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                      static_cast<int>(request.method())))
                           .toUpper();
    converted.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // Percent escapes are kept: for /a%20b?x=1 the path is "/a%20b".
    converted.path = request.url().path(QUrl::FullyEncoded).toUtf8();
    converted.headers = request.headers();
    converted.body = request.body();
    return converted;
}

// An empty result can also mean that the header is there with an empty value.
QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}
