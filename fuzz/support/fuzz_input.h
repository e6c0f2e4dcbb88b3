#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>

// Shared by the fuzz targets: the Qt application their event loop needs, a scratch folder for
// the files under test, and ways to cut one fuzz input into parts.
namespace fuzzinput {

// Creates the application once (offscreen, UTC, configuration folder in the scratch folder) and
// clears the ORVAK_* environment variables, so only the files under test decide.
void setUp();

// A path in the scratch folder, made once per process.
QString scratchPath(const QString& name);

// Replaces the file with the bytes; aborts when it cannot be written (not a finding).
void writeFile(const QString& path, const QByteArray& bytes);

QByteArray bytes(const uint8_t* data, size_t size);

// The bytes up to the first line feed, and the bytes after it (all bytes and nothing when there
// is no line feed).
std::pair<QByteArray, QByteArray> firstLineAndRest(const QByteArray& bytes);

} // namespace fuzzinput
