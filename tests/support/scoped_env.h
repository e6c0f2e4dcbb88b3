#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Sets (or, with nullopt, unsets) one environment variable while it lives and restores the
// previous state afterwards. AppConfig reads the environment on every load, so this is how a
// test sets ORVAK_CLIENT_USERNAME, ORVAK_CLIENT_SECRET, ORVAK_DEFAULT_BASE_URL, ...
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    QByteArray m_previous;
    bool m_hadPrevious;
};
