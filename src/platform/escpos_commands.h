#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// What a receipt printer that speaks ESC/POS is sent and answers, with no I/O: a picture as
// raster graphics (GS v 0, in bands) followed by a feed and a partial cut, the real-time status
// requests (DLE EOT 1, 2 and 4) and the in-order paper status request (GS r 1) with what their
// answers mean.
namespace EscPos {

constexpr int dotsPerInch = 203;
constexpr int dots80mm = 576; // 72 mm printed on 80 mm paper
constexpr int dots58mm = 384; // 48 mm printed on 58 mm paper

// The printer's state as its three status bytes tell it.
struct PrinterState {
    bool answered = false; // all three requests were answered in time
    bool offline = false;
    bool coverOpen = false;
    bool paperOut = false;
    bool paperLow = false; // near the end of the roll: it still prints

    // Ready to print a receipt.
    bool ready() const { return answered && !offline && !coverOpen && !paperOut; }
    // Plain words for staff ("out of paper", "cover open", ...); empty when ready.
    QString problem() const;

    bool operator==(const PrinterState&) const = default;
};

// The real-time status request DLE EOT n (n: 1 printer, 2 offline cause, 4 paper sensor).
QByteArray statusRequest(int n);
// The answers to DLE EOT 1, 2 and 4, in that order.
PrinterState readState(quint8 printer, quint8 offlineCause, quint8 paper);
// True for a byte shaped as a real-time status answer (bits 1 and 4 set, bits 0 and 7 clear).
bool isRealTimeAnswer(quint8 byte);

// The paper sensor status request GS r 1. Unlike DLE EOT it waits its turn: the printer answers
// it only once everything sent before it was printed, so its answer after a job is the evidence
// that the job is on paper.
QByteArray inOrderStatusRequest();
// True for a byte shaped as the answer to GS r 1 (bits 4 and 7 clear), which no real-time
// answer is.
bool isInOrderAnswer(quint8 byte);
// The paper as the answer to GS r 1 tells it (`answered` set; offline and cover unknown).
PrinterState readPaperAnswer(quint8 answer);

// A picture as the printer prints it: ESC @, the rows in bands of GS v 0 (a dot is printed where
// the picture is darker than the threshold), a feed past the cutter and a partial cut. Pictures
// wider than the printer are cut at its width; narrower ones are printed from the left.
class RasterEncoder {
public:
    explicit RasterEncoder(int widthDots, int threshold = 160);

    static constexpr int bandRows = 128;
    static constexpr int feedLines = 5;

    int widthDots() const { return m_widthDots; }
    QByteArray encode(const QImage& picture) const;
    // The 1-bit picture encode() sends (black where a dot is printed).
    QImage monochrome(const QImage& picture) const;

private:
    int m_widthDots;
    int m_threshold;
};

} // namespace EscPos
