// orvak-receipt: lays out the receipt of one order, as the station would print it, and writes
// the PDF to a file: a preview for staff and for review.

#include "common/errors.h"
#include "helpers/pdf_generator.h"
#include "models/order_model.h"
#include "services/setting_service.h"
#include "services/station_setting_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// The parser in parseOptions has empty descriptions, so this is the only help text: a changed
// option, default or exit status has to be changed here by hand as well.
const char* const usageText = R"(Usage: orvak-receipt [options] ORDER.json OUTPUT.pdf

Lays out the receipt of one order as the station prints it and writes the PDF to OUTPUT.pdf.

ORDER.json holds one order as a shop back-end sends it: a JSON object with the keys
"order_id", "customer_name", "customer_tel", "items", "order_status", "delivery_collection",
"order_total", "payment_method", "discount_value", "order_time", "order_for_time",
"order_note" and "delAdd" (all texts).

The receipt settings are the stored ones (settings.json and station.json in the data folder,
or the defaults when there are none); each option below replaces one of them for this preview
only.

Options:
  --font-size N      point size of the item lines (default 18)
  --page-width N     width of the item and total lines in points (default 400)
  --copies N         copies a print would send (default 1); shown, the file is written once
  --underline on|off grey rule under every priced item (default off)
  --paper a4|80mm|58mm
                     the paper: A4 sheets, or one page as tall as the receipt on an 80 mm
                     or 58 mm roll (default: the station's receipt paper, else a4)
  -h, --help         this text

Exit status: 0 written, 1 the order or settings cannot be used, 2 wrong usage.
)";

// Writes UTF-8 whatever the locale, and adds the line end itself.
void say(const QString& text, FILE* stream) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
}

// What the command line gave. An empty optional means "keep the stored setting", which differs
// from giving a value that happens to equal the default.
struct Options {
    QString orderPath;
    QString outputPath;
    std::optional<double> fontSize;
    std::optional<double> pageWidth;
    std::optional<double> copies;
    std::optional<bool> underline;
    std::optional<ReceiptPaper> paper;
};

std::optional<double> number(const QCommandLineParser& parser, const QString& name) {
    if (!parser.isSet(name))
        return std::nullopt;
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw FormatError(
            QStringLiteral("--%1 needs a number, not \"%2\"").arg(name, parser.value(name)));
    return value;
}

// A command line that asks for the usage text, or one that cannot be used (with the reason).
struct UsageRequest {
    QString problem; // empty when the usage text was asked for
};

// Leaves by throwing UsageRequest whenever there is nothing to lay out, be it for help or for a
// mistake; main tells the two apart by the empty problem text.
Options parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("font-size"), QString(), QStringLiteral("N")},
                       {QStringLiteral("page-width"), QString(), QStringLiteral("N")},
                       {QStringLiteral("copies"), QString(), QStringLiteral("N")},
                       {QStringLiteral("underline"), QString(), QStringLiteral("on|off")},
                       {QStringLiteral("paper"), QString(), QStringLiteral("a4|80mm|58mm")},
                       {{QStringLiteral("h"), QStringLiteral("help")}, QString()}});
    // parse() only reports an error, where process() would print and end the program itself; that
    // leaves the stream and the exit status to main.
    if (!parser.parse(arguments))
        throw UsageRequest{parser.errorText()};
    // Checked before the file names, so that --help works on its own.
    if (parser.isSet(QStringLiteral("help")))
        throw UsageRequest{};
    if (parser.positionalArguments().size() != 2)
        throw UsageRequest{QStringLiteral("an order file and an output file are needed")};
    Options options;
    options.orderPath = parser.positionalArguments().at(0);
    options.outputPath = parser.positionalArguments().at(1);
    try {
        options.fontSize = number(parser, QStringLiteral("font-size"));
        options.pageWidth = number(parser, QStringLiteral("page-width"));
        options.copies = number(parser, QStringLiteral("copies"));
    } catch (const FormatError& error) {
        // main catches only UsageRequest around this function, so a FormatError must be turned
        // into one to end with the usage text and status 2.
        throw UsageRequest{error.text()};
    }
    if (parser.isSet(QStringLiteral("underline"))) {
        const QString value = parser.value(QStringLiteral("underline")).toLower();
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            throw UsageRequest{QStringLiteral("--underline needs on or off")};
        options.underline = value == QLatin1String("on");
    }
    if (parser.isSet(QStringLiteral("paper"))) {
        const QString value = parser.value(QStringLiteral("paper")).toLower();
        if (value == QLatin1String("a4"))
            options.paper = ReceiptPaper::A4;
        else if (value == QLatin1String("80mm"))
            options.paper = ReceiptPaper::Roll80;
        else if (value == QLatin1String("58mm"))
            options.paper = ReceiptPaper::Roll58;
        else
            throw UsageRequest{QStringLiteral("--paper needs a4, 80mm or 58mm")};
    }
    return options;
}

// Reads and checks the file in stages, each failure becoming a FileError with the path, so that
// run needs a single handler.
OrderPtr readOrder(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    // The last argument turns exceptions off: bad input, an empty file included, gives a discarded
    // value, tested next.
    const nlohmann::ordered_json json =
        nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    if (json.is_discarded())
        throw FileError(path, QStringLiteral("it is not valid JSON"));
    // An array is refused even when it holds a single order.
    if (!json.is_object())
        throw FileError(path, QStringLiteral("it must hold one order, a JSON object"));
    try {
        return OrderModel::fromJson(json, QString());
    } catch (const FormatError& error) {
        // The format error is raised without knowledge of the file, so the path is added here.
        throw FileError(path, error.text());
    }
}

// One print request for every whole n from 0 with n < copies.
double printJobs(double copies) {
    // Rounds up because a fraction still lets one more n through: 2.5 admits 0, 1 and 2, so 3
    // jobs; 2 admits 0 and 1, so 2. Zero and negative values give none.
    return copies > 0 ? std::ceil(copies) : 0;
}

// Takes the options by value, so they live in the coroutine's frame across each co_await. The
// order is read before the settings, so a bad order file is reported first. Every std::exception
// on the way ends in one line on stderr and status 1.
QCoro::Task<int> run(Options options) {
    try {
        const OrderPtr order = readOrder(options.orderPath);
        const SettingService settings;
        // A local copy: the overrides below change this preview and are not written back to the
        // stored settings.
        PrinterSetting setting = (co_await settings.get()).printerSetting();
        if (options.fontSize)
            setting.fontSize = *options.fontSize;
        if (options.pageWidth)
            setting.pageWidth = *options.pageWidth;
        if (options.copies)
            setting.copies = *options.copies;
        if (options.underline)
            setting.showUnderLine = *options.underline;
        // The station settings are read only when --paper was not given, so a preview with --paper
        // does not depend on them.
        const ReceiptPaper paper =
            options.paper ? *options.paper : (co_await StationSettingService().get()).receiptPaper;

        const QByteArray pdf = buildReceiptPdf(*order, setting, paper);
        // QSaveFile writes to a temporary file and puts it in place at commit, so a failed run
        // leaves an earlier PDF at this path untouched.
        QSaveFile out(options.outputPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
            throw FileError(options.outputPath, out.errorString());
        // Each arg() fills the lowest-numbered marker left, so the calls follow the numbers and
        // not the text: the paper name comes last, though %7 stands second. The ending %6 makes "1
        // copy", but "0 copies" and "2 copies".
        say(QStringLiteral("Wrote %1 (%7, font size %2, line width %3, underline %4; a print "
                           "sends %5 cop%6)")
                .arg(options.outputPath)
                .arg(setting.fontSize)
                .arg(setting.pageWidth)
                .arg(setting.showUnderLine ? QStringLiteral("on") : QStringLiteral("off"))
                .arg(printJobs(setting.copies))
                .arg(printJobs(setting.copies) == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                .arg(receiptPaperName(paper)),
            stdout);
        co_return 0;
    } catch (const std::exception& error) {
        say(QStringLiteral("orvak-receipt: %1").arg(QString::fromUtf8(error.what())), stderr);
        co_return 1;
    }
}

// Passes the status of run to app.exec(), which returns it from main. exit() has an effect only
// while the event loop runs, so this must not be started before exec().
QCoro::Task<void> runAndQuit(Options options) {
    const int status = co_await run(std::move(options));
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char* argv[]) {
    // Has to exist before parseOptions is called, since arguments() reads from the application
    // object.
    QCoreApplication app(argc, argv);
    Options options;
    try {
        options = parseOptions(QCoreApplication::arguments());
    } catch (const UsageRequest& request) {
        // An empty problem means help was asked for: the text goes to stdout with status 0. A
        // mistake puts its reason and the text on stderr.
        if (request.problem.isEmpty()) {
            say(QString::fromUtf8(usageText), stdout);
            return 0;
        }
        say(QStringLiteral("orvak-receipt: %1\n").arg(request.problem), stderr);
        say(QString::fromUtf8(usageText), stderr);
        return 2;
    }
    // The zero timer starts the work from inside the event loop. Capturing options by reference
    // holds because main stays in exec() until then, and the move hands them to the coroutine.
    QTimer::singleShot(0, &app, [&options] { runAndQuit(std::move(options)); });
    return app.exec();
}
