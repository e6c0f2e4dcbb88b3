#pragma once

#include <QString>

class QLabel;
class QPushButton;

// The parts the station's settings forms share, so they look alike.

// A section's heading in bold.
QLabel* settingsHeading(const QString& text);
// A finger-high action button of a form ("Test sound", "Send a test alert"), named `name`.
QPushButton* settingsActionButton(const QString& text, const QString& name);
