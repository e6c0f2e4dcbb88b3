/*
 * Builds each path by appending a fixed name to dataDir(), which reads the environment on every
 * call and ends in a slash, so no separator is added between the two. Nothing here creates the
 * folder or its files.
 */
#include "config/data_paths.h"

#include <QDir>

namespace {
QString withSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

namespace DataPaths {

QString dataDir() {
    const QString configured = qEnvironmentVariable("ORVAK_DATA_DIR");
    if (!configured.isEmpty())
        return withSlash(QDir::fromNativeSeparators(configured));
#ifdef Q_OS_WIN
    return QStringLiteral("C:/orvak_oms/");
#else
    // A relative XDG_DATA_HOME is invalid and ignored, as for every XDG base folder.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // For example, `/srv/data` gives `/srv/data/orvak_oms/`, while an empty value or `data` falls
    // back to `.local/share` in the home folder.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return withSlash(base) + QStringLiteral("orvak_oms/");
#endif
}

QString urlsFile() {
    return dataDir() + QStringLiteral("urls.json");
}
QString settingsFile() {
    return dataDir() + QStringLiteral("settings.json");
}
QString printedIdsFile() {
    return dataDir() + QStringLiteral("printed_ids.json");
}
QString historyFile() {
    return dataDir() + QStringLiteral("history.sqlite");
}

QString stationFile() {
    return dataDir() + QStringLiteral("station.json");
}

QString receiptSpoolDir() {
    return dataDir() + QStringLiteral("receipt-spool/");
}

} // namespace DataPaths
