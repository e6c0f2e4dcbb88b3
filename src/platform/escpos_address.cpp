#include "platform/escpos_address.h"

#include "platform/escpos_commands.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
const QString scheme = QStringLiteral("escpos");
} // namespace

bool EscPosAddress::isEscPos(const QString& printerId) {
    return printerId.startsWith(scheme + QLatin1Char(':'));
}

std::optional<EscPosAddress> EscPosAddress::parse(const QString& printerId) {
    if (!isEscPos(printerId))
        return std::nullopt;
    const QUrl url(printerId, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme)
        return std::nullopt;
    EscPosAddress address;
    const QString paper = QUrlQuery(url).queryItemValue(QStringLiteral("paper"));
    if (paper == QLatin1String("58"))
        address.paperMm = 58;
    else if (paper.isEmpty() || paper == QLatin1String("80"))
        address.paperMm = 80;
    else
        return std::nullopt;
    if (!url.host().isEmpty()) {
        address.link = Link::Network;
        address.host = url.host();
        const int port = url.port(defaultPort);
        if (port <= 0 || !url.path().isEmpty())
            return std::nullopt;
        address.port = static_cast<quint16>(port);
        return address;
    }
    if (!url.path().startsWith(QLatin1Char('/')))
        return std::nullopt;
    address.link = Link::Usb;
    address.device = url.path();
    return address;
}

QString EscPosAddress::printerId() const {
    QUrl url;
    url.setScheme(scheme);
    if (link == Link::Network) {
        url.setHost(host);
        url.setPort(port);
    } else {
        url.setPath(device);
    }
    url.setQuery(QStringLiteral("paper=%1").arg(paperMm));
    return url.toString();
}

QString EscPosAddress::displayName() const {
    return QStringLiteral("Receipt printer ") +
           (link == Link::Network ? QStringLiteral("%1:%2").arg(host).arg(port) : device);
}

int EscPosAddress::widthDots() const {
    return paperMm == 58 ? EscPos::dots58mm : EscPos::dots80mm;
}
