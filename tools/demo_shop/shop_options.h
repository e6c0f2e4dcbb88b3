#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of orvak-demo-shop, with the environment for the credentials.
struct ShopOptions {
    quint16 port = 8443;
    QString stateDir;
    QString username;
    QString secret;
    int newOrderEverySeconds = 45;
    int tokenLifetimeSeconds = 3600;
    int initialOrders = 24;
    bool refuseUpdates = false; // every update fails (to show what the station does then)
    // The id of the first order of this run, instead of the one after the last saved id.
    std::optional<int> firstOrderId;

    struct Parsed;
    // Reads `arguments` (program name first). ORVAK_CLIENT_USERNAME and ORVAK_CLIENT_SECRET
    // stand in for a missing --username or --secret.
    static Parsed parse(const QStringList& arguments);
    static QString usage();
    // $XDG_DATA_HOME/orvak-demo-shop, by default ~/.local/share/orvak-demo-shop.
    static QString defaultStateDir();
};

struct ShopOptions::Parsed {
    std::optional<ShopOptions> options;
    bool helpRequested = false;
    // Why the command line cannot be used; empty otherwise.
    QString error;
};
