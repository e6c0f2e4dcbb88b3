#pragma once

#include "services/owner_commands.h"

#include <QString>
#include <QStringList>
#include <optional>

// The station's command line. The station is started by its login item, so nothing on the
// command line may stop it: unknown options and stray arguments become warnings and the station
// starts all the same. Only --help and --version end the run, after printing their text, and the
// owner's commands, which run instead of the station.
struct StartupOptions {
    // False with --no-start-at-login.
    bool startAtLogin = true;
    // One line per ignored option or argument, for standard output.
    QStringList warnings;
    // The text of --help or --version; when set the program prints it and exits with status 0.
    std::optional<QString> finalText;
    // --export-day DATE or --day-report DATE, with --to FILE: the program runs the owner's
    // command without a window instead of the station, and exits with its status.
    std::optional<OwnerCommand> ownerCommand;

    // Reads `arguments` (the program's own path first, as QCoreApplication::arguments()). Needs
    // no application object, so --help and --version can be answered without a window system.
    static StartupOptions parse(const QStringList& arguments);
};
