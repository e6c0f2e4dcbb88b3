/*
 * Chooses the start-at-login registrar at compile time: Windows has its own, macOS gets null and
 * every other system the XDG one.
 */
#include "platform/login_item_registrar_factory.h"

#if defined(Q_OS_WIN)
#include "platform/win_login_item_registrar.h"
#elif !defined(Q_OS_MACOS)
#include "platform/xdg_login_item_registrar.h"
#endif

std::unique_ptr<LoginItemRegistrar> createLoginItemRegistrar() {
#if defined(Q_OS_WIN)
    return std::make_unique<WinLoginItemRegistrar>();
#elif defined(Q_OS_MACOS)
    return nullptr;
#else
    return std::make_unique<XdgLoginItemRegistrar>();
#endif
}
