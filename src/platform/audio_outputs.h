#pragma once

#include <QString>
#include <optional>

// Why the alert sound cannot be heard on this machine ("No audio output device"), or nothing
// when an audio output exists. Asks Qt Multimedia on the calling thread.
std::optional<QString> audioOutputProblem();
