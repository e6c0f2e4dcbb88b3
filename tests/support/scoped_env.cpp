/*
 * Swaps an environment variable in the constructor and puts it back in the destructor; a flag
 * tells a previously empty variable from an unset one, which qgetenv cannot.
 */
#include "support/scoped_env.h"

ScopedEnv::ScopedEnv(const char* name, const std::optional<QString>& value)
    : m_name(name), m_previous(qgetenv(name)), m_hadPrevious(qEnvironmentVariableIsSet(name)) {
    if (value)
        qputenv(name, value->toUtf8());
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadPrevious)
        qputenv(m_name.constData(), m_previous);
    else
        qunsetenv(m_name.constData());
}
