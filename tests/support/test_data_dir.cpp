/*
 * Swaps ORVAK_DATA_DIR for a folder inside a temporary directory and restores it on destruction.
 */
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>

// The flag tells a variable that was set but empty from one that was not set, so the destructor
// can restore either.
TestDataDir::TestDataDir()
    : m_previous(qgetenv("ORVAK_DATA_DIR")),
      m_hadPrevious(qEnvironmentVariableIsSet("ORVAK_DATA_DIR")) {
    qputenv("ORVAK_DATA_DIR", path().toUtf8());
}

TestDataDir::~TestDataDir() {
    if (m_hadPrevious)
        qputenv("ORVAK_DATA_DIR", m_previous);
    else
        qunsetenv("ORVAK_DATA_DIR");
}

QString TestDataDir::path() const {
    // The closing slash lets file() simply append a name.
    return m_root.path() + QStringLiteral("/orvak_oms/");
}

QString TestDataDir::file(const QString& name) const {
    return path() + name;
}

void TestDataDir::writeFile(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(path());
    QFile out(file(name));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(bytes);
}

QByteArray TestDataDir::readFile(const QString& name) const {
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}
