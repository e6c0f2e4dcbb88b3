/*
 * Uses the existence of one file as the sign of a run under way: begin looks for it before
 * creating it, and end removes it.
 */
#include "platform/run_marker.h"

#include <QDir>
#include <QFile>

namespace RunMarker {

QString path(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("orvak.running"));
}

bool begin(const QString& dataDir) {
    const QString file = path(dataDir);
    const bool left = QFile::exists(file);
    // A mark left by the previous run stays and serves this run too.
    if (!left) {
        QDir().mkpath(dataDir);
        QFile mark(file);
        if (mark.open(QIODevice::WriteOnly))
            mark.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return left;
}

void end(const QString& dataDir) {
    QFile::remove(path(dataDir));
}

} // namespace RunMarker
