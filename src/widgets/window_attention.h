#pragma once

class QWidget;

// Brings `window` (a top-level widget) in front of staff: a minimised window comes back as it
// was before (maximised, full screen or normal), and it is raised above
// the other windows and activated. Whether the system lets it take the focus is up to the
// window manager.
void bringToFront(QWidget* window);
