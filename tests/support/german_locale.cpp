/*
 * Compiles a German locale into a temporary folder and starts the running test program again with
 * its environment pointing there. The parent only waits and turns a bad exit into a test failure;
 * the child recognises itself by a marker variable and makes the real checks.
 */
#include "support/german_locale.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstring>

namespace {

constexpr char childVariable[] = "ORVAK_GERMAN_LOCALE_CHILD";
constexpr char localeName[] = "de_DE.UTF-8";

// A folder holding the compiled German locale, made once per test program.
QString localeFolder() {
    // Static, because each child reads the locale from this folder through LOCPATH and
    // QTemporaryDir deletes it when destroyed.
    static QTemporaryDir folder;
    static bool made = false;
    if (!made && folder.isValid()) {
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::ForwardedChannels);
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"),
                         folder.path() + QLatin1Char('/') + QLatin1String(localeName)});
        // A localedef that is missing, too slow (over 120 seconds) or ends with an error leaves
        // made false, so the caller gets an empty path and the next call tries again.
        made = localedef.waitForFinished(120000) &&
               localedef.exitStatus() == QProcess::NormalExit && localedef.exitCode() == 0;
    }
    return made ? folder.path() : QString();
}

} // namespace

namespace GermanLocale {

bool inChild() {
    return qEnvironmentVariableIsSet(childVariable);
}

void runInChild(const char* testFunction) {
    const QString folder = localeFolder();
    QVERIFY2(!folder.isEmpty(), "localedef could not build the German locale");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this marker the child would take the parent's branch and start a child of its own.
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("LOCPATH"), folder);
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(localeName));
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(localeName));
    // LANGUAGE goes before LC_ALL when message languages are chosen, so a value inherited from the
    // machine could bring back another language.
    environment.remove(QStringLiteral("LANGUAGE"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(testFunction)});
    QVERIFY2(child.waitForFinished(120000), "the child test did not finish");
    // Standard output and errors are merged, so the failure message carries the child's whole test
    // log.
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
}

bool isActive() {
    // Qt and the C library keep separate locales, so both are checked; the decimal comma tells
    // German from the plain C locale, which uses a point.
    const lconv* numbers = std::localeconv();
    return QLocale::system().language() == QLocale::German && numbers &&
           std::strcmp(numbers->decimal_point, ",") == 0;
}

} // namespace GermanLocale
