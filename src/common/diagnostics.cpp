/*
 * Sends diagnostic lines to standard output and to an optional shared log file, and feeds Qt's own
 * messages into the same log. The log pointer is guarded by a mutex; writers take a copy through
 * diagnosticsLog() and write after the mutex is released, so a log being replaced lives until its
 * last writer is done. setDiagnosticsLog() swaps the pointer and installs or restores the Qt
 * handler as a log comes or goes.
 */
#include "common/diagnostics.h"

#include "common/log_file.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace {

QMutex logMutex;
std::shared_ptr<LogFile> currentLog;
QtMessageHandler previousHandler = nullptr;

std::shared_ptr<LogFile> diagnosticsLog() {
    QMutexLocker lock(&logMutex);
    return currentLog;
}

QString levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("message");
}

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const std::shared_ptr<LogFile> log = diagnosticsLog()) {
        // "default" is Qt's category for messages that name none, so it is left out of the line.
        const QString category = context.category && qstrcmp(context.category, "default") != 0
                                     ? QString::fromUtf8(context.category) + QStringLiteral(": ")
                                     : QString();
        log->write(QStringLiteral("Qt %1: %2%3").arg(levelName(type), category, message));
    }
    // Still null if another thread's message arrives between the handler's installation and the
    // storing of its predecessor.
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        const QByteArray bytes = qFormatLogMessage(type, context, message).toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
}

} // namespace

void printDiagnostic(const QString& line) {
    printDiagnostic(line, line);
}

void printDiagnostic(const QString& line, const QString& logLine) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    logDiagnostic(logLine);
}

// Only the current log learns the text, so call this after setDiagnosticsLog().
void hideInLog(const QString& text) {
    if (const std::shared_ptr<LogFile> log = diagnosticsLog())
        log->hide(text);
}

void logDiagnostic(const QString& line) {
    if (const std::shared_ptr<LogFile> log = diagnosticsLog())
        log->write(line);
}

void setDiagnosticsLog(std::shared_ptr<LogFile> log) {
    QMutexLocker lock(&logMutex);
    // Only a change between no log and a log touches the handler. Installing again on a swap would
    // store logQtMessage as its own predecessor, and it would call itself without end. Both flags
    // are worked out before the move empties `log`.
    const bool install = log && !currentLog;
    const bool uninstall = !log && currentLog;
    currentLog = std::move(log);
    if (install)
        previousHandler = qInstallMessageHandler(logQtMessage);
    else if (uninstall)
        qInstallMessageHandler(previousHandler);
}
