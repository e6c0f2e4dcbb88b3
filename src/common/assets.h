#pragma once

// Registers the resources compiled from assets/assets.qrc (icons, sounds) under ":/assets/".
// The resources live in a static library, so the linker keeps them only when this is called.
// Safe to call more than once.
void initAssets();
