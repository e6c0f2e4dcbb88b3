/*
 * Registers the compiled-in resources on the first call to initAssets().
 */
#include "common/assets.h"

#include <QtGlobal>

// Must stay at global scope: Q_INIT_RESOURCE cannot be used inside a namespace.
static void registerAssets() {
    Q_INIT_RESOURCE(assets);
}

void initAssets() {
    static const bool registered = (registerAssets(), true);
    Q_UNUSED(registered);
}
