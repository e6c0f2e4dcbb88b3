#pragma once

#include <QString>

// Tells a start after an unclean end (the station killed, the power lost) from one after a close:
// each run leaves an empty file `orvak.running` in the data folder while it runs, and removes it
// when it ends as asked (the window closed; on POSIX the supervisor also removes it when the
// station ended by a closing signal). A file still there at the next start is an unclean end.
namespace RunMarker {

inline const QString uncleanEndText =
    QStringLiteral("The last run ended without closing: killed or power lost");

QString path(const QString& dataDir);
// Marks the run as under way. Returns whether the previous run's mark was still there.
bool begin(const QString& dataDir);
// The run ended as asked: the mark goes.
void end(const QString& dataDir);

} // namespace RunMarker
