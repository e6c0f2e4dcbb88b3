#pragma once

class QWidget;

// Opens the start-up gate (common/startup_gate.h) once `window` has been drawn and flushed for
// the first time.
void openStartupGateAfterFirstFrame(QWidget* window);
