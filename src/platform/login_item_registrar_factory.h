#pragma once

#include "platform/login_item_registrar.h"

#include <memory>

// The start-at-login registrar of the running system; null where the station has none (macOS).
std::unique_ptr<LoginItemRegistrar> createLoginItemRegistrar();
