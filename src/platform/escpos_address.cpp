/*
 * Turns printer ids into addresses and back, parse() reading the URL form that printerId() writes,
 * and explains unusable USB device paths. A non-empty host makes a network printer; without one
 * the path is the device. parse() never looks at the file system, so a well-formed id can still
 * name a missing device, which deviceProblem() reports.
 */
#include "platform/escpos_address.h"

#include "platform/escpos_commands.h"

#include <QUrl>
#include <QUrlQuery>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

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
        // The default port stands in only for an absent one; an explicit 0 is refused, and so is a
        // lone "/" after the host.
        if (port <= 0 || !url.path().isEmpty())
            return std::nullopt;
        address.port = static_cast<quint16>(port);
        return address;
    }
    // The device path must be absolute: "escpos:lp0" is refused.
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

QString EscPosAddress::usbDeviceProblem(const QString& device) {
#ifdef Q_OS_UNIX
    struct stat found {};
    // stat() follows symbolic links, so a link to a character device passes.
    if (::stat(device.toLocal8Bit().constData(), &found) != 0)
        return QStringLiteral("%1 cannot be found (%2): is the receipt printer plugged in and "
                              "switched on?")
            .arg(device, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISCHR(found.st_mode))
        return QString();
    const QString kind = S_ISREG(found.st_mode)   ? QStringLiteral("a file")
                         : S_ISDIR(found.st_mode) ? QStringLiteral("a folder")
                                                  : QStringLiteral("a special file");
    return QStringLiteral("%1 is %2, not a printer device: a USB receipt printer is a device such "
                          "as /dev/usb/lp0")
        .arg(device, kind);
#else
    return QStringLiteral("%1: USB receipt printers are not supported on this system").arg(device);
#endif
}

QString EscPosAddress::deviceProblem() const {
    return link == Link::Usb ? usbDeviceProblem(device) : QString();
}
