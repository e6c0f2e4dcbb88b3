/*
 * Turns the command line and two environment variables into the shop's settings, and holds the
 * help text. parse() works in stages: syntax, help, stray arguments, number ranges, state folder,
 * then user name and secret. The first problem ends it with a message in parsed.error, so one run
 * reports one mistake. The settings are gathered in a local ShopOptions and handed over only at
 * the very end, when each check has passed.
 */
#include "shop_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace {

// Reads a whole number from `text` within [min, max]; nothing when it is not one.
std::optional<int> readNumber(const QString& text, int min, int max) {
    bool ok = false;
    // toInt() also fails on empty text, trailing letters and numbers too large for an int, so
    // "80x" is refused rather than read as 80. Both limits are allowed values.
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

QString ShopOptions::defaultStateDir() {
    // GenericDataLocation is the data folder shared by programs, without an application name, so
    // the shop's own folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvak-demo-shop");
}

// The text is written by hand, not built from the options in parse(). A new option, default or
// folder has to be changed here as well.
QString ShopOptions::usage() {
    return QStringLiteral(
        "Usage: orvak-demo-shop [--port N] [--state-dir DIR] [--username U] [--secret S]\n"
        "                       [--new-order-every SECONDS] [--token-lifetime SECONDS]\n"
        "                       [--initial-orders N] [--first-order-id N]\n"
        "                       [--refuse-updates]\n"
        "\n"
        "A demo shop back-end for the Orvak station: an HTTPS server on 127.0.0.1 with the\n"
        "login, orders and update endpoints, an in-memory book of sample take-away orders,\n"
        "and a new order now and then.\n"
        "\n"
        "Options:\n"
        "  --port N                   port on 127.0.0.1 (default 8443; 0 picks a free port)\n"
        "  --state-dir DIR            folder for the shop's CA, its certificate and the\n"
        "                             next order number (ids go on after a restart)\n"
        "                             (default $XDG_DATA_HOME/orvak-demo-shop, that is\n"
        "                             ~/.local/share/orvak-demo-shop)\n"
        "  --username U               client user name the station logs in with\n"
        "                             (default: $ORVAK_CLIENT_USERNAME)\n"
        "  --secret S                 client secret the station logs in with\n"
        "                             (default: $ORVAK_CLIENT_SECRET; prefer the variable,\n"
        "                             since other users can see command-line arguments)\n"
        "  --new-order-every SECONDS  place a new order this often, the first one within\n"
        "                             5 seconds of the start (default 45; 0: never)\n"
        "  --token-lifetime SECONDS   how long a login token stays valid (default 3600)\n"
        "  --initial-orders N         sample orders in the book at the start, spread over\n"
        "                             the hours of today so far (default 24)\n"
        "  --first-order-id N         number the orders from N on (the sample orders first),\n"
        "                             whatever number the state folder holds; two shops\n"
        "                             started with the same N hand out the same ids\n"
        "  --refuse-updates           answer every update with HTTP 503 and change nothing\n"
        "                             (shows how the station handles a failed accept)\n"
        "  --help                     show this text\n"
        "\n"
        "The user name and secret are required; there are none built in.\n"
        "\n"
        "On start the shop prints the address it listens on and the path of its CA\n"
        "certificate. Point the station at it with:\n"
        "  ORVAK_CA_FILE=<that path>  ORVAK_DEFAULT_BASE_URL=https://localhost:<port>\n"
        "  and the same ORVAK_CLIENT_USERNAME and ORVAK_CLIENT_SECRET.\n"
        "\n"
        "Endpoints:\n"
        "  POST /app/v1/login.php/post   {\"username\",\"secret\"} -> {\"jwt\",\"expireAt\"}\n"
        "  POST /app/v1/orders.php/post  Authorization: Bearer <jwt> -> the open orders\n"
        "  POST /app/v1/update.php       {\"id\",\"status\",\"orderFor\"} -> {\"success\":true}\n"
        "  GET  /demo/orders             every order, completed ones too\n"
        "  POST /demo/orders             place a new order now\n"
        "  POST /demo/fault              {\"fault\": F, \"seconds\": N}: F is error, hang (N s),\n"
        "                                malformed, trickle (N s), refuse-orders, none,\n"
        "                                refuse-tokens or down (N s)\n"
        "  GET  /demo/stats              {\"logins\",\"refusedLogins\",\"ordersRequests\"}: the\n"
        "                                requests counted since the start\n"
        "  (the /demo endpoints are for demos and tests: no token, loopback only)\n");
}

ShopOptions::Parsed ShopOptions::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Lets a single dash introduce a long name: "-port 8443" means "--port 8443" instead of the
    // separate letters p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The first name is the one shown in messages, as number() uses names().first().
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    // The value name "N" is what makes the option expect a value. The description stays empty
    // because usage() supplies the help.
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption stateDir(QStringLiteral("state-dir"), QString(),
                                      QStringLiteral("DIR"));
    const QCommandLineOption username(QStringLiteral("username"), QString(), QStringLiteral("U"));
    const QCommandLineOption secret(QStringLiteral("secret"), QString(), QStringLiteral("S"));
    const QCommandLineOption newOrderEvery(QStringLiteral("new-order-every"), QString(),
                                           QStringLiteral("SECONDS"));
    const QCommandLineOption tokenLifetime(QStringLiteral("token-lifetime"), QString(),
                                           QStringLiteral("SECONDS"));
    const QCommandLineOption initialOrders(QStringLiteral("initial-orders"), QString(),
                                           QStringLiteral("N"));
    const QCommandLineOption firstOrderId(QStringLiteral("first-order-id"), QString(),
                                          QStringLiteral("N"));
    // Without a value name this is a plain switch, either present or not.
    const QCommandLineOption refuseUpdates(QStringLiteral("refuse-updates"));
    parser.addOptions({help, port, stateDir, username, secret, newOrderEvery, tokenLifetime,
                       initialOrders, firstOrderId, refuseUpdates});

    Parsed parsed;
    // parse() reports a failure to the caller, where process() would print it and end the program.
    // The first entry of the list is taken as the program's name, so the arguments must include
    // it.
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Tested before the required settings, so help works without a user name or secret. An unknown
    // option beside --help is still an error, as parsing has failed by then.
    if (parser.isSet(help)) {
        parsed.helpRequested = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error =
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return parsed;
    }

    ShopOptions options;
    // Reads one numeric option into target. An option that was not given counts as success and
    // leaves target at its default; a bad value sets the error text and returns false.
    const auto number = [&](const QCommandLineOption& option, int min, int max, int* target) {
        if (!parser.isSet(option))
            return true;
        const std::optional<int> value = readNumber(parser.value(option), min, max);
        if (!value) {
            // For example "--port needs a whole number from 0 to 65535".
            parsed.error = QStringLiteral("--%1 needs a whole number from %2 to %3")
                               .arg(option.names().first())
                               .arg(min)
                               .arg(max);
            return false;
        }
        *target = *value;
        return true;
    };
    // number() writes through an int pointer, so the port goes through an int and is narrowed
    // further down.
    int portNumber = options.port;
    constexpr int week = 7 * 24 * 3600;
    constexpr int maxFirstOrderId = 1'000'000'000;
    // The || chain stops at the first failure, so its message is not overwritten by a later one.
    // An order interval of 0 is allowed and means no new orders, while a token has to live at
    // least one second.
    if (!number(port, 0, 65535, &portNumber) ||
        !number(newOrderEvery, 0, week, &options.newOrderEverySeconds) ||
        !number(tokenLifetime, 1, week, &options.tokenLifetimeSeconds) ||
        !number(initialOrders, 0, 100, &options.initialOrders))
        return parsed;
    // Tested here as well because number() also succeeds when the option is missing; without this
    // test, 0 would be stored as the first id.
    if (parser.isSet(firstOrderId)) {
        int first = 0;
        if (!number(firstOrderId, 1, maxFirstOrderId, &first))
            return parsed;
        options.firstOrderId = first;
    }
    // The range check above keeps the value within 0 to 65535, so the cast loses nothing.
    options.port = static_cast<quint16>(portNumber);
    options.refuseUpdates = parser.isSet(refuseUpdates);

    options.stateDir = parser.isSet(stateDir) ? parser.value(stateDir) : defaultStateDir();
    // The default path always ends in the shop's folder name, so only an empty --state-dir value
    // gets here. QDir would take empty text as the current folder.
    if (options.stateDir.isEmpty()) {
        parsed.error = QStringLiteral("--state-dir needs a folder");
        return parsed;
    }
    // Made absolute so that a later change of the working directory does not move the folder.
    options.stateDir = QDir(options.stateDir).absolutePath();

    // An option that is given wins over the variable even when it is empty: --username "" does not
    // fall back to ORVAK_CLIENT_USERNAME but ends in the error below. The secret follows the same
    // rule.
    options.username = parser.isSet(username) ? parser.value(username)
                                              : qEnvironmentVariable("ORVAK_CLIENT_USERNAME");
    options.secret =
        parser.isSet(secret) ? parser.value(secret) : qEnvironmentVariable("ORVAK_CLIENT_SECRET");
    // A variable that is unset and one set to nothing both read as empty text, so this one test
    // covers them.
    if (options.username.isEmpty()) {
        parsed.error =
            QStringLiteral("No client user name: give --username or set ORVAK_CLIENT_USERNAME");
        return parsed;
    }
    if (options.secret.isEmpty()) {
        parsed.error = QStringLiteral("No client secret: give --secret or set ORVAK_CLIENT_SECRET");
        return parsed;
    }
    // Up to here parsed.options holds nothing from the command line, so a caller has to look at
    // error and helpRequested before using it.
    parsed.options = options;
    return parsed;
}
