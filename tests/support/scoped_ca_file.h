#pragma once

#include "support/scoped_env.h"

// Trusts the CA certificate file `path` (ORVAK_CA_FILE, the extra CA of the configuration) while
// it lives; an empty path trusts none. The previous value comes back afterwards.
class ScopedCaFile : public ScopedEnv {
public:
    explicit ScopedCaFile(const QString& path)
        : ScopedEnv("ORVAK_CA_FILE", path.isEmpty() ? std::nullopt : std::optional<QString>(path)) {
    }
};
