#pragma once

class QWidget;
class StartupGate;

// Opens `gate` (common/startup_gate.h) once `window` has next been drawn and flushed (at
// start-up, the home page calls it when its first real view is shown).
void openStartupGateAfterFirstFrame(StartupGate& gate, QWidget* window);
