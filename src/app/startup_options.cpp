/*
 * Turns the argument list into a StartupOptions value and leaves acting on it to the caller:
 * nothing is printed and the process is not ended here. parse() declares the options, lets the
 * parser read them, gathers warnings about what it could not use, and then fills in the owner's
 * command and the final text. A mistake in an owner's command goes into that command's own error,
 * not into the warnings.
 */
#include "app/startup_options.h"

#include "orvak_version.h"

#include <QCommandLineParser>

namespace {

// A raw literal, so line breaks and indentation appear in the output as they stand here. The
// parser's generated help is not used: an option added in parse() needs its line here too.
const char* const helpText = R"(Usage: orvak [options]

Order-receiving station: polls the shop back-ends, shows open orders, rings until a new order
is accepted and prints every new order once.

Options:
  --no-start-at-login  do not register the station to start at login (demo and trial runs)
  --export-day DATE --to FILE.csv
                       write the orders of DATE (YYYY-MM-DD) as CSV and exit
  --day-report DATE --to FILE.pdf
                       write the day report of DATE as PDF and exit
  -h, --help           this text
  -v, --version        the version

Unknown options are reported on standard output and ignored. The log file is
$XDG_STATE_HOME/orvak/orvak.log (default ~/.local/state/orvak/orvak.log). See orvak(1).
)";

} // namespace

StartupOptions StartupOptions::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Help and version are ordinary options to the parser, which takes no action on them; they are
    // looked up with isSet() at the end.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    const QCommandLineOption noStartAtLogin(
        QStringLiteral("no-start-at-login"),
        QStringLiteral("Do not register the program to start at login (demo and trial runs)."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(noStartAtLogin);
    // The third argument names a value and so makes the option take one, as in `--export-day
    // 2024-05-01` or `--export-day=2024-05-01`.
    const QCommandLineOption exportDay(QStringLiteral("export-day"),
                                       QStringLiteral("Write the orders of a day as CSV."),
                                       QStringLiteral("date"));
    const QCommandLineOption dayReport(QStringLiteral("day-report"),
                                       QStringLiteral("Write the day report as PDF."),
                                       QStringLiteral("date"));
    const QCommandLineOption target(QStringLiteral("to"), QStringLiteral("The file to write."),
                                    QStringLiteral("file"));
    parser.addOption(exportDay);
    parser.addOption(dayReport);
    parser.addOption(target);

    StartupOptions options;
    // parse() reads every known option even when it meets unknown ones.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // With no unknown name the failure has another cause, such as a final `--to` without its
        // value, and only the parser's own text describes it.
        if (unknown.isEmpty()) {
            options.warnings.append(
                QStringLiteral("Command line: %1 Ignored.").arg(parser.errorText()));
        }
        for (const QString& name : unknown) {
            // The names come without their dashes. `--foo` is reported as `--foo`, while `-xy` is
            // read as two short options and gives two warnings, `-x` and `-y`.
            const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
            options.warnings.append(
                QStringLiteral("Command line: unknown option '%1%2' ignored.").arg(dashes, name));
        }
    }
    for (const QString& argument : parser.positionalArguments())
        options.warnings.append(
            QStringLiteral("Command line: unexpected argument '%1' ignored.").arg(argument));

    options.startAtLogin = !parser.isSet(noStartAtLogin);
    if (parser.isSet(exportDay) || parser.isSet(dayReport)) {
        OwnerCommand command;
        command.kind =
            parser.isSet(exportDay) ? OwnerCommand::Kind::ExportDay : OwnerCommand::Kind::DayReport;
        // The date is passed on as text, unchecked. If the option is repeated, the last value
        // counts.
        command.day = parser.value(parser.isSet(exportDay) ? exportDay : dayReport);
        command.target = parser.value(target);
        // The order matters: with both commands given, the conflict is reported even if --to is
        // missing too.
        if (parser.isSet(exportDay) && parser.isSet(dayReport))
            command.error =
                QStringLiteral("--export-day and --day-report cannot be given together");
        else if (command.target.isEmpty())
            command.error = QStringLiteral("--%1 needs --to FILE")
                                .arg(parser.isSet(exportDay) ? QStringLiteral("export-day")
                                                             : QStringLiteral("day-report"));
        // Stored even when it carries an error, so the caller can tell a faulty command from a
        // plain start of the station.
        options.ownerCommand = command;
    } else if (parser.isSet(target)) {
        options.warnings.append(QStringLiteral(
            "Command line: --to is used only with --export-day or --day-report; ignored."));
    }
    // Help wins when both are given. Warnings and an owner's command collected above stay in the
    // result beside the text.
    if (parser.isSet(help))
        options.finalText = QString::fromUtf8(helpText);
    else if (parser.isSet(version))
        options.finalText = QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion));
    return options;
}
