/*
 * Reports a missing audio output when Qt lists no output devices.
 */
#include "platform/audio_outputs.h"

#include <QAudioDevice>
#include <QMediaDevices>

std::optional<QString> audioOutputProblem() {
    if (QMediaDevices::audioOutputs().isEmpty())
        return QStringLiteral("No audio output device");
    return std::nullopt;
}
