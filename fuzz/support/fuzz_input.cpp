/*
 * Gives a fuzz target a process that reads its files from a temporary folder instead of the user's
 * own. setUp points the environment there before it creates the application, and must run before
 * code that reads those variables. From then on the helpers copy an input, cut it in two or write
 * it to a path in that folder.
 */
#include "fuzz_input.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzzinput {

namespace {

QTemporaryDir& scratchDir() {
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        std::abort();
    }
    return dir;
}

} // namespace

void setUp() {
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* name : {"ORVAK_CLIENT_USERNAME", "ORVAK_CLIENT_SECRET",
                             "ORVAK_DEFAULT_BASE_URL", "ORVAK_CA_FILE", "ORVAK_PRINTER_DIR"})
        qunsetenv(name);
    qputenv("TZ", "UTC");
    qputenv("XDG_CONFIG_HOME", scratchDir().path().toUtf8());
    qputenv("ORVAK_DATA_DIR", scratchDir().filePath(QStringLiteral("data")).toUtf8());
    // Static because QCoreApplication keeps references to argc and argv, which must stay valid as
    // long as it exists.
    static int argc = 1;
    static char name[] = "orvak-fuzz";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: libFuzzer leaves through exit(), and destroying the
    // application from a static destructor would run after Qt's own globals are gone.
    static QCoreApplication* const application = new QCoreApplication(argc, argv);
    Q_UNUSED(application);
}

QString scratchPath(const QString& name) {
    return scratchDir().filePath(name);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncating keeps the tail of a longer earlier input out of a shorter one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

std::pair<QByteArray, QByteArray> firstLineAndRest(const QByteArray& bytes) {
    const qsizetype feed = bytes.indexOf('\n');
    if (feed < 0)
        return {bytes, QByteArray()};
    // "7\n1,2" has its feed at 1 and gives "7" and "1,2".
    return {bytes.left(feed), bytes.mid(feed + 1)};
}

} // namespace fuzzinput
