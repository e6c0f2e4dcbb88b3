/*
 * Lays out finished day close figures as rows of a receipt document and returns its PDF bytes.
 * buildDayReportsPdf() creates one document and one ReportWriter for all the days, writeReport()
 * chooses the sections of a day, and writeSection() writes the rows of one section. The writer
 * appends blocks to the shared document, so the order of the calls is the order on paper. Takings,
 * counts and averages are taken as they stand in the report; nothing is added up again here.
 */
#include "services/day_report_pdf.h"

#include "helpers/receipt_document.h"
#include "helpers/win_ansi_text.h"
#include "services/day_report.h"

#include <QLocale>

namespace {

constexpr ReceiptColour reportInk{0, 0, 0};

// The sizes of the report on one paper.
struct ReportMeasures {
    double column;
    double text;
    double title;
    double gap;

    // title and gap are worked out from text, and members are initialised in the order they are
    // declared, so text must stay declared above them. A4 gets text 14, title 19.6 and gap 8.4; an
    // 80 roll gets 10, 14 and 6.
    explicit ReportMeasures(ReceiptPaper paper)
        : column(ReceiptDocument::columnWidth(paper)), text(paper == ReceiptPaper::A4       ? 14
                                                            : paper == ReceiptPaper::Roll80 ? 10
                                                                                            : 8),
          title(text * 1.4), gap(text * 0.6) {}
};

// Keeps a reference to the document, which must outlive the writer, and applies the same column
// width and text size to every row.
class ReportWriter {
public:
    ReportWriter(ReceiptDocument& document, ReceiptPaper paper)
        : m_document(document), m_sizes(paper) {}

    // A text wider than the column becomes several bold rows, all put in a single block. Headings
    // use this too, so a long shop URL wraps.
    void title(const QString& text, double size) {
        ReceiptBlock block;
        for (QByteArray& line : m_document.wrap(text, ReceiptFont::Bold, size, m_sizes.column))
            block.append(ReceiptRow::text(std::move(line), ReceiptFont::Bold, size, reportInk));
        m_document.addBlock(block);
    }
    void heading(const QString& text) { title(text, m_sizes.text); }
    void line(const QString& label, const QString& value, ReceiptFont font = ReceiptFont::Regular) {
        // A little room under each line, so that a row of figures reads apart from the next.
        m_document.addBlock({ReceiptRow::spread(toWinAnsi(label), toWinAnsi(value), m_sizes.column,
                                                font, m_sizes.text, reportInk),
                             ReceiptRow::space(m_sizes.text * 0.2)});
    }
    void gap() { m_document.addBlock({ReceiptRow::space(m_sizes.gap)}); }
    void rule() { m_document.addBlock({ReceiptRow::bar(m_sizes.column, 0.8, reportInk)}); }
    double titleSize() const { return m_sizes.title; }

private:
    ReceiptDocument& m_document;
    ReportMeasures m_sizes;
};

// Three orders worth 3720 pence read "3  £37.20".
QString countAndPence(const DayCloseSection::Count& count) {
    return QStringLiteral("%1  %2").arg(count.orders).arg(penceText(count.pence));
}

QString clockText(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("HH:mm"))
                          : QStringLiteral("-");
}

// Names from the orders are indented by two spaces under their bold sum row. The fixed rows are
// written even when they are zero, while "Other" and "Without a readable total" appear only when
// they have orders to tell of.
void writeSection(ReportWriter& out, const DayCloseSection& section, const QString& heading) {
    out.heading(heading);
    out.gap();
    out.line(QStringLiteral("Orders"), QString::number(section.orders), ReceiptFont::Bold);
    for (const DayCloseSection::Count& status : section.byStatus)
        out.line(QStringLiteral("  ") + status.name, QString::number(status.orders));
    out.line(QStringLiteral("First order"), clockText(section.first));
    out.line(QStringLiteral("Last order"), clockText(section.last));
    out.line(QStringLiteral("Not accepted"), QString::number(section.notAccepted));
    out.gap();
    out.line(QStringLiteral("Takings"), penceText(section.takingsPence), ReceiptFont::Bold);
    for (const DayCloseSection::Count& payment : section.byPayment)
        out.line(QStringLiteral("  ") + payment.name, countAndPence(payment));
    out.line(QStringLiteral("Collection"), countAndPence(section.collection));
    out.line(QStringLiteral("Delivery"), countAndPence(section.delivery));
    if (section.otherFulfilment.orders > 0)
        out.line(QStringLiteral("Other"), countAndPence(section.otherFulfilment));
    // No average is shown as "-", which keeps it apart from a real average of "£0.00".
    out.line(QStringLiteral("Average order"),
             section.averagePence ? penceText(*section.averagePence) : QStringLiteral("-"));
    out.line(QStringLiteral("Cancelled"), QString::number(section.cancelled));
    if (section.unreadableTotals > 0)
        out.line(QStringLiteral("Without a readable total"),
                 QString::number(section.unreadableTotals));
}

} // namespace

namespace {

void writeReport(ReportWriter& out, const DayCloseReport& report) {
    out.title(QStringLiteral("Day report"), out.titleSize());
    // The English locale is named outright so that weekday and month match the English labels
    // whatever the language of the system.
    out.title(QLocale(QLocale::English).toString(report.day, QStringLiteral("dddd d MMMM yyyy")),
              out.titleSize() * 0.8);
    out.gap();
    // Several shops get a section each and then the sum. A single shop is written from total
    // alone, which holds the same figures, so it does not appear twice.
    if (report.shops.size() > 1) {
        for (const DayCloseSection& shop : report.shops) {
            out.rule();
            out.gap();
            writeSection(out, shop, shop.shop);
            out.gap();
        }
        out.rule();
        out.gap();
        writeSection(out, report.total, QStringLiteral("All shops"));
    } else {
        out.rule();
        out.gap();
        // A day without shops still gets the full section of fixed rows, under the heading "No
        // orders".
        writeSection(out, report.total,
                     report.shops.isEmpty() ? QStringLiteral("No orders") : report.total.shop);
    }
    out.gap();
    out.rule();
}

} // namespace

QByteArray buildDayReportPdf(const DayCloseReport& report, ReceiptPaper paper) {
    return buildDayReportsPdf({report}, paper);
}

QByteArray buildDayReportsPdf(const QList<DayCloseReport>& reports, ReceiptPaper paper) {
    ReceiptDocument document(paper);
    ReportWriter out(document, paper);
    // The extra space goes between days only, so a single report comes out the same through either
    // function. An empty list writes no blocks at all.
    for (qsizetype i = 0; i < reports.size(); ++i) {
        if (i > 0) {
            out.gap();
            out.gap();
        }
        writeReport(out, reports.at(i));
    }
    // Taken last, once every block has been added.
    return document.bytes();
}
