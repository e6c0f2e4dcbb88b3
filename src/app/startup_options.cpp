#include "app/startup_options.h"

#include "orvak_version.h"

#include <QCommandLineParser>

namespace {

const char* const helpText = R"(Usage: orvak [options]

Order-receiving station: polls the shop back-ends, shows open orders, rings until a new order
is accepted and prints every new order once.

Options:
  --no-start-at-login  do not register the station to start at login (demo and trial runs)
  -h, --help           this text
  -v, --version        the version

Unknown options are reported on standard output and ignored. The log file is
$XDG_STATE_HOME/orvak/orvak.log (default ~/.local/state/orvak/orvak.log). See orvak(1).
)";

} // namespace

StartupOptions StartupOptions::parse(const QStringList& arguments) {
    QCommandLineParser parser;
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

    StartupOptions options;
    // parse() reads every known option even when it meets unknown ones.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty()) {
            options.warnings.append(
                QStringLiteral("Command line: %1 Ignored.").arg(parser.errorText()));
        }
        for (const QString& name : unknown) {
            const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
            options.warnings.append(
                QStringLiteral("Command line: unknown option '%1%2' ignored.").arg(dashes, name));
        }
    }
    for (const QString& argument : parser.positionalArguments())
        options.warnings.append(
            QStringLiteral("Command line: unexpected argument '%1' ignored.").arg(argument));

    options.startAtLogin = !parser.isSet(noStartAtLogin);
    if (parser.isSet(help))
        options.finalText = QString::fromUtf8(helpText);
    else if (parser.isSet(version))
        options.finalText = QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion));
    return options;
}
