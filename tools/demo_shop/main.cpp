// orvak-demo-shop: a stand-alone HTTPS shop back-end for demos and end-to-end tests of the
// station. See ShopOptions::usage() for the command line.

#include "certificate_store.h"
#include "fault_modes.h"
#include "new_order_feed.h"
#include "order_book.h"
#include "sample_order_generator.h"
#include "shop_api.h"
#include "shop_options.h"
#include "shop_server.h"
#include "token_store.h"

#include "common/diagnostics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

namespace {

// Writes one line to stderr in the local 8-bit encoding and flushes it, so it shows at once even
// when stderr is redirected.
void printError(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

// Sets up the shop from the certificates to the listening server, then runs the event loop. Exit
// status 2 means a bad command line, 1 a certificate or listening failure, and 0 that help was
// shown; otherwise it is the event loop's own result.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvak-demo-shop"));

    const ShopOptions::Parsed parsed = ShopOptions::parse(QCoreApplication::arguments());
    if (parsed.helpRequested) {
        std::fputs(ShopOptions::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parsed.options) {
        printError(QStringLiteral("orvak-demo-shop: %1\n").arg(parsed.error));
        printError(ShopOptions::usage());
        return 2;
    }
    const ShopOptions& options = *parsed.options;

    CertificateStore certificates(options.stateDir);
    QSslConfiguration tls;
    try {
        // ensure() comes before serverConfiguration(), which needs the files it checks or makes.
        // Both report failure by throwing Error, so one handler covers them.
        switch (certificates.ensure()) {
        case CertificateStore::Outcome::Kept:
            break;
        case CertificateStore::Outcome::NewServerCertificate:
            printError(QStringLiteral("orvak-demo-shop: made a new server certificate in %1, "
                                      "signed by the same CA")
                           .arg(options.stateDir));
            break;
        case CertificateStore::Outcome::NewAuthority:
            printError(QStringLiteral("orvak-demo-shop: made a new CA and server certificate in "
                                      "%1 (the station must trust the new CA)")
                           .arg(options.stateDir));
            break;
        }
        tls = certificates.serverConfiguration();
    } catch (const CertificateStore::Error& error) {
        printError(QStringLiteral("orvak-demo-shop: %1").arg(error.text()));
        return 1;
    }

    // From here on objects are handed to later ones by reference, so the order of declaration
    // matters: locals are destroyed in reverse, and each user goes before what it uses.
    OrderIdSequence orderIds(options.stateDir + QStringLiteral("/next_order_id"),
                             options.firstOrderId);
    OrderBook book(orderIds);
    SampleOrderGenerator generator;
    // The starting orders are in the book before the server listens, so the first client already
    // finds them.
    for (ShopOrder& order :
         generator.initialOrders(options.initialOrders, QDateTime::currentDateTime()))
        book.add(std::move(order));
    TokenStore tokens(options.tokenLifetimeSeconds);
    NewOrderFeed feed(book, generator, options.newOrderEverySeconds);
    // The clock is passed in as a function giving milliseconds since the epoch. The last argument
    // lets the API place an order on request through the same feed that places the scheduled ones;
    // it captures feed by reference, so feed must outlive api.
    ShopApi api(
        book, tokens, {options.username, options.secret},
        [] { return QDateTime::currentMSecsSinceEpoch(); },
        [&feed](const QString& customerName) { return feed.placeOrder(customerName); });
    // Shares the token store with the API, so that "refuse-tokens" revokes the very tokens logins
    // have handed out.
    FaultModes faults(tokens);
    if (options.refuseUpdates)
        api.refuseUpdates();

    ShopServer server(tls, api, faults);
    QString listenError;
    if (!server.listen(options.port, &listenError)) {
        printError(QStringLiteral("orvak-demo-shop: cannot listen on 127.0.0.1:%1: %2")
                       .arg(options.port)
                       .arg(listenError));
        return 1;
    }
    // Shows the port the server itself reports, not the one from the options.
    printDiagnostic(
        QStringLiteral("orvak-demo-shop: listening on https://localhost:%1").arg(server.port()));
    printDiagnostic(QStringLiteral("orvak-demo-shop: CA certificate: %1")
                        .arg(certificates.caCertificatePath()));

    // Started only once listening has succeeded. The feed's timer needs the event loop, so no
    // scheduled order is placed before exec() runs.
    feed.start();
    return QCoreApplication::exec();
}
