#pragma once

#include <QColor>
#include <QPalette>

// The station's look: a light theme built from an orange primary colour, the same on every
// system.
namespace AppTheme {

// The primary colour of buttons, indicators and highlights.
inline const QColor primary = QColor(0xFF, 0x98, 0x00);
// The sidebar and the icon colour of a hovered sidebar entry.
inline const QColor sideBarOrange = QColor::fromRgba(0xFFFF9F0F);
// What modal dialogs lay over the window behind them.
inline const QColor barrier = QColor(0, 0, 0, 0x8A);

// The light palette of the station.
QPalette palette();
// Sets the application palette. Needs a QApplication.
void apply();
// Uses the platform-independent widget style on Windows and Linux instead of their own
// defaults; on any other system nothing is changed. Needs a QApplication.
void enablePlatformOverrideForDesktop();
// Starts reading the system's fonts and the default family's fallbacks on a worker, so that the
// first page with text finds them read instead of reading them on the UI thread (tens of
// milliseconds). Needs a QApplication.
void warmUpFonts();

} // namespace AppTheme
