// The Debian package end to end: tools/package-deb.sh makes it from the shipping build (build/),
// its contents, metadata and lintian verdict are checked, then it is installed with dpkg -i, the
// installed programs are run from /usr/bin and the package is removed again. Needs root.

#include "orvak_version.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <unistd.h>

namespace {

// What a finished program left behind. exitCode is -1 for whatever was no ordinary exit, such as a
// crash or a time-out, so callers that test for 0 do not mistake those for success.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not be started at all, so a tool
    // that is not on this machine comes back from this branch too, with -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // kill() only sends the signal; this second wait collects the process, so that its last
        // output can be read and no running QProcess is destroyed.
        process.waitForFinished();
        return {-1, QString::fromUtf8(process.readAllStandardOutput()),
                QStringLiteral("timed out: ") + QString::fromUtf8(process.readAllStandardError())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Goes by the status text and not by the exit code. For an installed package dpkg-query prints
// "install ok installed"; for one removed with its configuration kept it prints "deinstall ok
// config-files", which lacks the word; for a package it does not know, standard output stays
// empty.
bool orvakInstalled() {
    return run(QStringLiteral("dpkg-query"),
               {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("orvak")})
        .out.contains(QLatin1String("installed"));
}

const char* const orderJson =
    R"({"order_id":"91","customer_name":"Package Test","customer_tel":"0123",
"items":"1x Falafel wrap - 5.50","delivery_collection":"Collection","order_total":"5.5",
"payment_method":"card","discount_value":"0","order_time":"2024-12-14 19:05:00",
"order_for_time":"2024-12-14 19:30:00","delAdd":""})";

} // namespace

// The slots run in the order they stand here: initTestCase() builds and unpacks the package, the
// checks that follow only read m_package and m_extracted, and installRunRemove() comes last
// because it changes the machine.
class TestDebianPackage : public QObject {
    Q_OBJECT

    QString m_package;
    QTemporaryDir m_extracted;
    // True from the moment dpkg -i has been tried until dpkg -r has succeeded, so
    // cleanupTestCase() removes only what this run put there.
    bool m_installedByUs = false;

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("Building, installing and removing the Debian package needs root (dpkg -i)");
        // A skip here skips the other slots, but cleanupTestCase() still runs; with
        // m_installedByUs false it does not touch the package found here.
        if (orvakInstalled())
            QSKIP("A package named orvak is installed on this machine already; it is left alone");

        const QString script =
            qEnvironmentVariable("ORVAK_SOURCE_DIR") + QStringLiteral("/tools/package-deb.sh");
        const Run build = run(script, {}, 60 * 60 * 1000);
        QVERIFY2(build.exitCode == 0, qPrintable(build.err.right(4000)));
        const QStringList lines = build.out.trimmed().split(QLatin1Char('\n'));
        // The script's last line of output is taken as the package path. trimmed() drops the final
        // newline, which would otherwise make the last entry empty. With no output at all the list
        // still has one empty entry, and the comparison below fails.
        m_package = lines.constLast();
        const QString arch =
            run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
        // For version 1.2.0 on amd64 the path would have to end in /build/orvak_1.2.0_amd64.deb,
        // so a package of another version or architecture does not pass.
        QCOMPARE(
            m_package,
            QDir::cleanPath(
                qEnvironmentVariable("ORVAK_SOURCE_DIR") +
                QStringLiteral("/build/orvak_%1_%2.deb").arg(QLatin1String(orvakVersion), arch)));
        QVERIFY(QFile::exists(m_package));
        QCOMPARE(
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_extracted.path()})
                .exitCode,
            0);
    }

    void cleanupTestCase() {
        if (m_installedByUs)
            run(QStringLiteral("dpkg"), {QStringLiteral("-r"), QStringLiteral("orvak")});
    }

    void contents() {
        const Run list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_package});
        QCOMPARE(list.exitCode, 0);
        qInfo().noquote() << "Package contents:\n" << list.out;
        const QStringList expected{
            QStringLiteral("./usr/bin/orvak"),
            QStringLiteral("./usr/bin/orvak-receipt"),
            QStringLiteral("./usr/bin/orvak-demo-shop"),
            QStringLiteral("./usr/share/applications/org.orvak.orvak.desktop"),
            QStringLiteral("./usr/share/icons/hicolor/scalable/apps/orvak.svg"),
            QStringLiteral("./usr/share/icons/hicolor/256x256/apps/orvak.png"),
            QStringLiteral("./usr/share/metainfo/org.orvak.orvak.metainfo.xml"),
            QStringLiteral("./usr/share/man/man1/orvak.1.gz"),
            QStringLiteral("./usr/share/man/man1/orvak-receipt.1.gz"),
            QStringLiteral("./usr/share/man/man1/orvak-demo-shop.1.gz"),
            QStringLiteral("./usr/share/doc/orvak/copyright"),
            QStringLiteral("./usr/share/doc/orvak/changelog.gz"),
        };
        // The blank before and the newline after pin the whole name: a bare "./usr/bin/orvak"
        // would also be found inside "./usr/bin/orvak-receipt".
        for (const QString& path : expected)
            QVERIFY2(list.out.contains(QLatin1Char(' ') + path + QLatin1Char('\n')),
                     qPrintable(path));
        // Programs executable by everybody, data files plain.
        for (const QString& line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const bool program = line.contains(QLatin1String(" ./usr/bin/"));
            const bool folder = line.startsWith(QLatin1Char('d'));
            // The first ten characters of a listing line are the type and the mode. endsWith()
            // lets "drwxr-xr-x" and "-rwxr-xr-x" both pass, while a set-uid "-rwsr-xr-x" fails.
            const QString mode = line.left(10);
            if (folder || program)
                QVERIFY2(mode.endsWith(QLatin1String("rwxr-xr-x")), qPrintable(line));
            else
                QVERIFY2(mode == QLatin1String("-rw-r--r--"), qPrintable(line));
        }
    }

    void dependencies() {
        const QString depends = run(QStringLiteral("dpkg-deb"),
                                    {QStringLiteral("-f"), m_package, QStringLiteral("Depends")})
                                    .out;
        qInfo().noquote() << "Depends:" << depends;
        // The names are looked for as parts of the text, so "libhpdf-" fits whatever the package
        // name goes on with, and version limits in brackets do not matter.
        for (const char* name : {"libc6", "libqt6core6", "libqt6widgets6", "libhpdf-", "libcups2",
                                 "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good",
                                 "cups-client", "libqt6sql6-sqlite"})
            QVERIFY2(depends.contains(QLatin1String(name)), name);
    }

    void lintianFindsNoError() {
        const Run lintian = run(QStringLiteral("lintian"), {m_package}, 10 * 60 * 1000);
        qInfo().noquote() << "lintian:"
                          << (lintian.out.isEmpty() ? QStringLiteral("(nothing)") : lintian.out);
        // Findings may make lintian exit with a code other than 0, so the code only shows whether
        // it ran to its end. The verdict comes from the lines that begin with "E: "; warnings
        // pass.
        QVERIFY2(lintian.exitCode != -1, qPrintable(lintian.err));
        const QRegularExpression errorLine(QStringLiteral("^E: "),
                                           QRegularExpression::MultilineOption);
        QVERIFY2(!errorLine.match(lintian.out).hasMatch(), qPrintable(lintian.out));
    }

    void desktopIntegration() {
        const QString metainfo =
            m_extracted.filePath(QStringLiteral("usr/share/metainfo/org.orvak.orvak.metainfo.xml"));
        const Run appstream =
            run(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
        qInfo().noquote() << "appstreamcli validate:" << appstream.out;
        QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.out + appstream.err));

        QFile desktop(
            m_extracted.filePath(QStringLiteral("usr/share/applications/org.orvak.orvak.desktop")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QByteArray entry = desktop.readAll();
        // The leading line break ties each text to the start of a line. Those without a closing
        // break are open at the end: "\nCategories=Office;" leaves room for more categories.
        for (const char* line : {"\nName=Orvak\n", "\nGenericName=", "\nCategories=Office;",
                                 "\nKeywords=", "\nExec=orvak\n", "\nIcon=orvak\n"})
            QVERIFY2(entry.contains(line), line);

        const QImage icon(
            m_extracted.filePath(QStringLiteral("usr/share/icons/hicolor/256x256/apps/orvak.png")));
        // An icon that could not be loaded is a null image of size 0 by 0, so it fails here before
        // the pixels are looked at.
        QCOMPARE(icon.size(), QSize(256, 256));
        QVERIFY(icon.pixelColor(128, 20).alpha() == 255); // the drawing, not an empty canvas
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
    }

    void installRunRemove() {
        const Run install =
            run(QStringLiteral("dpkg"), {QStringLiteral("-i"), m_package}, 10 * 60 * 1000);
        // Set before the result is checked: a dpkg -i that fails halfway can leave the package
        // unpacked, and cleanupTestCase() must then still remove it.
        m_installedByUs = true;
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
        QVERIFY(orvakInstalled());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const Run version =
            run(QStringLiteral("/usr/bin/orvak"), {QStringLiteral("--version")}, 60000, env);
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion)));

        QTemporaryDir work;
        QFile order(work.filePath(QStringLiteral("order.json")));
        QVERIFY(order.open(QIODevice::WriteOnly));
        order.write(orderJson);
        order.close();
        // Data, configuration and state all go under the temporary folder, which keeps the
        // programs off the folders of the user who runs the test.
        env.insert(QStringLiteral("ORVAK_DATA_DIR"), work.filePath(QStringLiteral("data")));
        const Run receipt =
            run(QStringLiteral("/usr/bin/orvak-receipt"),
                {order.fileName(), work.filePath(QStringLiteral("receipt.pdf"))}, 60000, env);
        QVERIFY2(receipt.exitCode == 0, qPrintable(receipt.out + receipt.err));
        QFile pdf(work.filePath(QStringLiteral("receipt.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");

        // The installed station registers /usr/bin/orvak to start at login and logs to the
        // state folder.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), work.filePath(QStringLiteral("state")));
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(QStringLiteral("/usr/bin/orvak"), QStringList{});
        const QString autostart = work.filePath(QStringLiteral("config/autostart/Orvak.desktop"));
        // Also stops waiting when the station has ended early, so a failed start does not cost the
        // whole minute; if the file is missing then, the open() below fails and shows the
        // station's output.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(autostart) || station.state() == QProcess::NotRunning, 60000);
        station.terminate();
        station.waitForFinished(30000);
        QFile entry(autostart);
        QVERIFY2(entry.open(QIODevice::ReadOnly), station.readAllStandardOutput().constData());
        QVERIFY(entry.readAll().contains("\nExec=\"/usr/bin/orvak\"\n"));
        const QString logPath = work.filePath(QStringLiteral("state/orvak/orvak.log"));
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(QStringLiteral(" Orvak %1 starting; log file ")
                                           .arg(QLatin1String(orvakVersion))
                                           .toUtf8()));
        namespace fs = std::filesystem;
        // The bits must be exactly 0600: one more for the group or others fails, and so does one
        // fewer for the owner.
        QVERIFY((fs::status(logPath.toStdString()).permissions() & fs::perms::mask) ==
                (fs::perms::owner_read | fs::perms::owner_write));

        const Run remove = run(QStringLiteral("dpkg"),
                               {QStringLiteral("-r"), QStringLiteral("orvak")}, 10 * 60 * 1000);
        QVERIFY2(remove.exitCode == 0, qPrintable(remove.out + remove.err));
        // Cleared only once the removal has succeeded; after a failure further up,
        // cleanupTestCase() tries again.
        m_installedByUs = false;
        QVERIFY(!QFile::exists(QStringLiteral("/usr/bin/orvak")));
        QVERIFY(!QFile::exists(QStringLiteral("/usr/share/applications/org.orvak.orvak.desktop")));
    }
};

QTEST_GUILESS_MAIN(TestDebianPackage)
#include "test_debian_package.moc"
