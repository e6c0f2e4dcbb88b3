#pragma once

#include "platform/run_key_login_item_registrar.h"

// Start-at-login on Windows: the rules of RunKeyLoginItemRegistrar on the real Run key of the
// current user, reached through QSettings' native format.
class WinLoginItemRegistrar : public RunKeyLoginItemRegistrar {
public:
    WinLoginItemRegistrar();
};
