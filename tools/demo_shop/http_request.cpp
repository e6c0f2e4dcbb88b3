#include "http_request.h"

namespace {

bool connectionHas(const HttpRequest& request, const QByteArray& option) {
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& token : value.split(','))
            if (token.trimmed().compare(option, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool HttpRequest::keepAlive() const {
    if (version == "HTTP/1.0")
        return connectionHas(*this, "keep-alive");
    return !connectionHas(*this, "close");
}
