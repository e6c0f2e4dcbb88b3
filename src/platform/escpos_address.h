#pragma once

#include <QString>
#include <optional>

// Where a receipt printer that speaks ESC/POS is, and how wide it prints, as the printer id the
// settings store: "escpos://192.168.1.50:9100?paper=80" (network) or
// "escpos:/dev/usb/lp0?paper=58" (a USB printer device).
struct EscPosAddress {
    enum class Link { Network, Usb };

    Link link = Link::Network;
    QString host;
    quint16 port = defaultPort;
    QString device;
    int paperMm = 80; // 80 (576 dots) or 58 (384 dots)

    static constexpr quint16 defaultPort = 9100;

    // True when `printerId` names an ESC/POS printer (whether or not it is well formed).
    static bool isEscPos(const QString& printerId);
    // Nullopt when `printerId` is not a well-formed ESC/POS printer id.
    static std::optional<EscPosAddress> parse(const QString& printerId);
    QString printerId() const;
    // "Receipt printer 192.168.1.50:9100" or "Receipt printer /dev/usb/lp0".
    QString displayName() const;
    int widthDots() const;

    // Why a USB printer's `device` path cannot be a printer, in words for staff: it does not exist,
    // or it is not a character device (a regular file typed by mistake, a folder). Empty for a
    // character device. Nothing is opened or written.
    static QString usbDeviceProblem(const QString& device);
    // usbDeviceProblem() of a USB printer's device; empty for a network printer.
    QString deviceProblem() const;

    bool operator==(const EscPosAddress&) const = default;
};
