/*
 * Builds the byte sequences a receipt printer is sent and decodes its one-byte answers into a
 * PrinterState; nothing here opens a connection or keeps shared state. encode() first has
 * monochrome() fit the picture to the printer's width and threshold it, then packs the dots into
 * raster bands. A caller reading mixed input sorts a byte by its fixed bits before decoding it.
 */
#include "platform/escpos_commands.h"

#include <QStringList>
#include <algorithm>

namespace EscPos {

namespace {
constexpr char dle = 0x10;
constexpr char eot = 0x04;
constexpr char esc = 0x1B;
constexpr char gs = 0x1D;

void appendLittleEndian16(QByteArray& out, int value) {
    // Low byte first: 300 (0x012C) goes out as 2C 01.
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}
} // namespace

QString PrinterState::problem() const {
    if (!answered)
        return QStringLiteral("does not answer");
    QStringList problems;
    if (paperOut)
        problems.append(QStringLiteral("out of paper"));
    if (coverOpen)
        problems.append(QStringLiteral("cover open"));
    // Offline is named just when neither paper nor cover explains it.
    if (offline && problems.isEmpty())
        problems.append(QStringLiteral("offline"));
    if (problems.isEmpty() && paperLow)
        problems.append(QStringLiteral("paper low"));
    return problems.join(QStringLiteral(", "));
}

QByteArray statusRequest(int n) {
    QByteArray request;
    request.append(dle).append(eot).append(static_cast<char>(n));
    return request;
}

PrinterState readState(quint8 printer, quint8 offlineCause, quint8 paper) {
    PrinterState state;
    state.answered = true;
    state.offline = printer & 0x08;
    state.coverOpen = offlineCause & 0x04;
    // Either byte is enough. A paper byte of 0x72 gives 0x72 & 0x60 = 0x60, so out of paper; 0x12
    // gives 0.
    state.paperOut = (offlineCause & 0x20) || (paper & 0x60) == 0x60;
    state.paperLow = (paper & 0x0C) == 0x0C;
    return state;
}

bool isRealTimeAnswer(quint8 byte) {
    return (byte & 0x93) == 0x12;
}

QByteArray inOrderStatusRequest() {
    QByteArray request;
    request.append(gs).append('r').append('\1');
    return request;
}

bool isInOrderAnswer(quint8 byte) {
    return (byte & 0x90) == 0;
}

PrinterState readPaperAnswer(quint8 answer) {
    PrinterState state;
    state.answered = true;
    // The bits sit elsewhere than in the DLE EOT 4 answer: here 0x0C means out, there it means
    // low.
    state.paperLow = (answer & 0x03) == 0x03;
    state.paperOut = (answer & 0x0C) == 0x0C;
    return state;
}

RasterEncoder::RasterEncoder(int widthDots, int threshold)
    : m_widthDots(widthDots), m_threshold(threshold) {}

QImage RasterEncoder::monochrome(const QImage& picture) const {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QImage dots(m_widthDots, grey.height(), QImage::Format_Grayscale8);
    // White first, so the dots right of a narrower picture stay unprinted.
    dots.fill(255);
    const int width = std::min(m_widthDots, grey.width());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* from = grey.constScanLine(y);
        uchar* to = dots.scanLine(y);
        for (int x = 0; x < width; ++x)
            to[x] = from[x] < m_threshold ? 0 : 255;
    }
    return dots;
}

QByteArray RasterEncoder::encode(const QImage& picture) const {
    const QImage dots = monochrome(picture);
    // Rounded up: 580 dots need 73 bytes.
    const int rowBytes = (m_widthDots + 7) / 8;
    QByteArray out;
    out.reserve(8 + dots.height() * rowBytes + dots.height() / bandRows * 8 + 8);
    out.append(esc).append('@');
    for (int top = 0; top < dots.height(); top += bandRows) {
        // The last band may be shorter: 300 rows go as 128, 128 and 44.
        const int rows = std::min(bandRows, dots.height() - top);
        out.append(gs).append('v').append('0').append('\0');
        appendLittleEndian16(out, rowBytes);
        appendLittleEndian16(out, rows);
        for (int y = top; y < top + rows; ++y) {
            const uchar* line = dots.constScanLine(y);
            for (int byte = 0; byte < rowBytes; ++byte) {
                quint8 bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    // The leftmost dot is the highest bit: x = 10 sets 0x20 in byte 1. The width
                    // check keeps padding bits white and the read inside the row.
                    if (x < m_widthDots && line[x] == 0)
                        bits |= static_cast<quint8>(0x80 >> bit);
                }
                out.append(static_cast<char>(bits));
            }
        }
    }
    // Feed the last line past the cutter, then cut leaving a hinge.
    out.append(esc).append('d').append(static_cast<char>(feedLines));
    out.append(gs).append('V').append('\1');
    return out;
}

} // namespace EscPos
