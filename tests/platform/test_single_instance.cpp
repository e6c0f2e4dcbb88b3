// One station per data folder: the lock, the socket name, the request to bring the window
// forward, and the real orvak program started twice on one folder.
#include "platform/data_folder_lock.h"
#include "platform/single_instance.h"
#include "support/demo_shop_process.h"
#include "support/scoped_env.h"
#include "support/station_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <csignal>
#include <grp.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The complete output expected of a second start, final newline included, because the test
// compares it for equality. It is also looked for in the log read through the first station, since
// both starts use one Setup.
const QByteArray broughtForward = "Orvak is already running; its window was brought forward\n";

// Receipts are counted as PDF files lying directly in the folder; subfolders are not searched, and
// a folder that does not exist counts as 0.
int pdfCount(const QString& folder) {
    return int(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
}

// Another user for the tests that need one (they run as root to make one).
constexpr uid_t otherUid = 65534;
// Set only in the environment of the child that the foreign listener row starts from this same
// executable. main reads it and then serves a socket instead of running the tests.
const char* listenerVariable = "ORVAK_TEST_LISTENER_PATH";

// The request blocks until it is answered or its time is up, so it runs on a pool thread and
// leaves the test's thread free to serve the listener. The path is captured by value, and the
// deadline starts counting when the task runs, not when it is queued.
QFuture<SingleInstance::Answer> askInBackground(const QString& path, int timeoutMs) {
    return QtConcurrent::run([path, timeoutMs] {
        return SingleInstance::askToBringForward(path, QDeadlineTimer(timeoutMs));
    });
}

// lstat describes a symbolic link itself rather than its target, so a link to a socket does not
// pass for a socket. On failure the mode is 0, which neither S_ISSOCK nor S_ISDIR accepts.
struct stat statOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_mode = 0;
    return info;
}

// A socket file at `path` that nobody serves (its socket closed without removing it).
bool plantDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must be strictly shorter than sun_path: the copy below brings no terminator and
    // relies on a zero byte left over from the cleared structure.
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // bind alone creates the socket file. Without a listen call a connection to it is refused, and
    // close does not unlink the file, which gives a socket with nobody behind it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The listener child: answers every request, as another user, on a socket at the path it is
// given (in a folder that user may write), and says "listening" once it does.
int runListener(const QString& path) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. Started by a user other than root, the child skips this and keeps its own uid.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(otherUid) != 0 || ::setuid(otherUid) != 0))
        return 2;
    SingleInstanceListener listener(path, [] {});
    if (!listener.isListening())
        return 3;
    std::printf("listening\n");
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // not see the word while the event loop runs, and its wait would time out.
    std::fflush(stdout);
    // The loop has no end of its own. The listener on this stack frame serves until the parent
    // kills the process.
    return QCoreApplication::exec();
}

} // namespace

// Some tests use the lock and the listener directly in this process, with the request on another
// thread and the QTRY macros running the event loop that lets the listener answer. Others start
// the real program through StationProcess and judge it by its output, log, exit code and printed
// PDFs. Files live under one temporary root, with separate folders per case so that locks and
// sockets do not meet. Cases that must give a file to another user are skipped unless the tests
// run as root.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Raised before use, so the folders are f1, f2 and so on, and no two calls share one within a
    // run.
    int m_folders = 0;

    // A new folder of a short name (a socket's path must stay short).
    // Made owner-only, as XDG_RUNTIME_DIR is.
    QString newFolder() {
        const QString folder = m_root.filePath(QStringLiteral("f%1").arg(++m_folders));
        QDir().mkpath(folder);
        // mkpath leaves the mode to the umask, typically 0755; the tests need exactly 0700,
        // whatever umask they are started with.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    // The same name gives the same three folders again, so each case needs a name of its own
    // unless two starts are meant to meet. The printer folder is created here, while the data
    // folder is only named.
    StationProcess::Setup setup(const QString& name, bool supervised = true) const {
        StationProcess::Setup setup;
        setup.dataDir = m_root.filePath(name + QStringLiteral("/data"));
        setup.printerDir = m_root.filePath(name + QStringLiteral("/printer"));
        setup.stateHome = m_root.filePath(name + QStringLiteral("/state"));
        setup.supervised = supervised;
        QDir().mkpath(setup.printerDir);
        return setup;
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    // Each row spells the path of one and the same folder differently. Two starts that reached
    // different socket names through such spellings would not find each other.
    void serverNameIsTheFoldersOwn_data() {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("as made") << QStringLiteral("names/data");
        QTest::newRow("trailing slash") << QStringLiteral("names/data/");
        QTest::newRow("dot segments") << QStringLiteral("names/other/../data/.");
        QTest::newRow("through a link") << QStringLiteral("names/link");
    }
    void serverNameIsTheFoldersOwn() {
        QFETCH(QString, spelling);
        QVERIFY(QDir().mkpath(m_root.filePath("names/data")));
        QVERIFY(QDir().mkpath(m_root.filePath("names/other")));
        // The first row makes the link. For the later rows it already exists, the call fails, and
        // the result is ignored because the link is still right.
        QFile::link(m_root.filePath("names/data"), m_root.filePath("names/link"));

        const QString name = SingleInstance::serverName(m_root.filePath(spelling));
        QCOMPARE(name, SingleInstance::serverName(m_root.filePath("names/data")));
        QVERIFY(name != SingleInstance::serverName(m_root.filePath("names/other")));
        // A plain name (a file in the temporary folder), short enough for any socket path.
        QVERIFY2(name.startsWith(QLatin1String("orvak-")) && !name.contains(QLatin1Char('/')) &&
                     name.size() == 38,
                 qPrintable(name));
    }

    // The socket lives in a folder of the user's own, owner-only, and is owner-only itself.
    void socketIsTheUsersOwn_data() {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::newRow("XDG_RUNTIME_DIR") << true;
        QTest::newRow("no XDG_RUNTIME_DIR: the data folder") << false;
    }
    void socketIsTheUsersOwn() {
        QFETCH(bool, runtimeFolder);
        const QString runtime = newFolder();
        // This must come before serverPath, whose answer depends on the variable: a path under the
        // runtime folder when it is set, under the data folder when it is not.
        const ScopedEnv env("XDG_RUNTIME_DIR",
                            runtimeFolder ? std::optional<QString>(runtime) : std::nullopt);
        const QString dataDir = newFolder();
        const QString path = SingleInstance::serverPath(dataDir);
        QVERIFY2(path.startsWith((runtimeFolder ? runtime : dataDir) + QLatin1Char('/')),
                 qPrintable(path));
        // The test's own root lies in the temporary folder too, so this rules out only an orvak-
        // name placed directly in it, where all users share one folder.
        QVERIFY(!path.startsWith(QDir::tempPath() + QStringLiteral("/orvak-")));

        int calls = 0;
        SingleInstanceListener listener(path, [&calls] { ++calls; });
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        // A notice tells of something strange replaced at the path; in a new folder there was
        // nothing to replace.
        QVERIFY(listener.notice().isEmpty());
        const struct stat socket = statOf(path);
        QVERIFY(S_ISSOCK(socket.st_mode));
        QCOMPARE(socket.st_uid, ::geteuid());
        // The mask 077 keeps the bits of group and others: 0600 gives 0, while 0755 would give 055
        // and fail.
        QCOMPARE(socket.st_mode & 077, 0u);
        const struct stat folder = statOf(QFileInfo(path).absolutePath());
        QVERIFY(S_ISDIR(folder.st_mode));
        QCOMPARE(folder.st_uid, ::geteuid());
        QCOMPARE(folder.st_mode & 077, 0u);

        QFuture<SingleInstance::Answer> asked = askInBackground(path, 10000);
        // The wait has to keep the event loop running. Calling result() straight away would block
        // this thread, the listener could not answer, and the request would run into its deadline.
        QTRY_VERIFY_WITH_TIMEOUT(asked.isFinished(), 10000);
        QVERIFY(asked.result().broughtForward);
        QVERIFY(asked.result().untrusted.isEmpty());
        QCOMPARE(calls, 1);
    }

    // What another user made, or a socket nobody serves, is never taken for the station: a
    // later start is not told that a window was brought forward, and says why.
    void strangeSocketIsNotTrusted_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a plain file") << "file"
                                      << "is not a socket";
        // The empty reason means that nothing is reported as strange: this socket belongs to the
        // user and simply gives no answer.
        QTest::newRow("a socket nobody serves") << "dead socket"
                                                << "";
        QTest::newRow("a folder open to others") << "open folder"
                                                 << "is open to other users";
        QTest::newRow("a socket of another user") << "foreign socket"
                                                  << "belongs to another user (uid 65534)";
        QTest::newRow("a plain file of another user") << "foreign file"
                                                      << "belongs to another user (uid 65534)";
        QTest::newRow("a folder of another user") << "foreign folder"
                                                  << "belongs to another user (uid 65534)";
        QTest::newRow("a listener run by another user") << "foreign listener"
                                                        << "runs as another user (uid 65534)";
    }
    void strangeSocketIsNotTrusted() {
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        // Giving a file to another uid, or taking on that uid in the child, needs root.
        if (planted.startsWith(QLatin1String("foreign")) && ::geteuid() != 0)
            QSKIP("another user's files are made as root");
        const QString runtime = newFolder();
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        const QString path = SingleInstance::serverPath(newFolder());
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
        // Each row starts from a folder that is in order, so that the planted fault is the one
        // thing that can cause the refusal.
        QCOMPARE(::chmod(folder.constData(), 0700), 0);

        int calls = 0;
        std::unique_ptr<SingleInstanceListener> listener;
        QTemporaryDir spool; // where the other user's listener makes its socket
        QProcess other;
        // This matches both "file" and "foreign file"; the second differs just by the change of
        // owner below.
        if (planted.endsWith(QLatin1String("file"))) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            if (planted == QLatin1String("foreign file"))
                QCOMPARE(::lchown(QFile::encodeName(path).constData(), otherUid, otherUid), 0);
        } else if (planted == QLatin1String("dead socket")) {
            QVERIFY(plantDeadSocket(path));
        } else if (planted == QLatin1String("foreign listener")) {
            // The other user's own folder.
            QCOMPARE(::lchown(QFile::encodeName(spool.path()).constData(), otherUid, otherUid), 0);
            const QString spooled = spool.filePath(QStringLiteral("s"));
            other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(listenerVariable), spooled);
            other.setProcessEnvironment(environment);
            // The child is this test program again; the variable in its environment sends main to
            // runListener.
            other.start(QCoreApplication::applicationFilePath(), {});
            QByteArray said;
            // Output may arrive in pieces, so it is gathered across the tries. A child that ends
            // early also stops the wait, and the state check that follows then fails at once
            // instead of after 10 s.
            QTRY_VERIFY_WITH_TIMEOUT(
                (said += other.readAllStandardOutput()).contains("listening") ||
                    other.state() == QProcess::NotRunning,
                10000);
            QCOMPARE(other.state(), QProcess::Running);
            // Moved into this user's folder and given to this user: only who listens tells.
            QCOMPARE(::rename(QFile::encodeName(spooled).constData(),
                              QFile::encodeName(path).constData()),
                     0);
            // Moving the file and changing its owner do not touch the process that listens on it.
            // The path now looks like this user's own, and the connection still reaches the child
            // running as uid 65534.
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()), 0);
        } else {
            // A station answers on the socket, but the socket or its folder is not this user's.
            listener = std::make_unique<SingleInstanceListener>(path, [&calls] { ++calls; });
            // The listener has to be up before the mode or owner is changed: it refuses a folder
            // of another user, and would replace a foreign file found at its path.
            QVERIFY(listener->isListening());
            if (planted == QLatin1String("open folder"))
                QCOMPARE(::chmod(folder.constData(), 0777), 0);
            if (planted == QLatin1String("foreign socket"))
                QCOMPARE(::lchown(QFile::encodeName(path).constData(), otherUid, otherUid), 0);
            if (planted == QLatin1String("foreign folder"))
                QCOMPARE(::lchown(folder.constData(), otherUid, otherUid), 0);
        }

        // No row is to end in an answer, so the request gets just 600 ms, while the wait around it
        // leaves room for a slow machine.
        QFuture<SingleInstance::Answer> asked = askInBackground(path, 600);
        QTRY_VERIFY_WITH_TIMEOUT(asked.isFinished(), 10000);
        QVERIFY(!asked.result().broughtForward);
        // This counts the listener made in this process. The foreign listener's callback runs in
        // the child, so that row rests on broughtForward and the reason.
        QCOMPARE(calls, 0);
        if (reason.isEmpty())
            QVERIFY2(asked.result().untrusted.isEmpty(), qPrintable(asked.result().untrusted));
        else
            QVERIFY2(asked.result().untrusted.contains(reason),
                     qPrintable(asked.result().untrusted));
        // distrust is given only the path, so it finds nothing in the two rows where file and
        // folder look right. The foreign listener shows itself only when it is asked, through the
        // reason checked above.
        QCOMPARE(SingleInstance::distrust(path).isEmpty(),
                 planted.contains(QLatin1String("dead")) ||
                     planted.contains(QLatin1String("listener")));
        // Only the foreign listener row started this process; in the other rows it is still
        // NotRunning.
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished();
        }
    }

    // The station itself replaces what it finds at its socket's path (it holds the lock, so no
    // station of this user serves it) and says so when that was not the user's.
    void listenerReplacesAStrangeFile_data() {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("a plain file of this user") << false;
        QTest::newRow("a file of another user") << true;
    }
    void listenerReplacesAStrangeFile() {
        QFETCH(bool, foreign);
        if (foreign && ::geteuid() != 0)
            QSKIP("another user's files are made as root");
        const ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
        const QString dataDir = newFolder();
        const QString path = SingleInstance::serverPath(dataDir);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (foreign)
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), otherUid, otherUid), 0);

        int calls = 0;
        SingleInstanceListener listener(path, [&calls] { ++calls; });
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        // Replacing a strange file counts as success: the listener listens and tells of it through
        // notice, while errorString is for a listener that could not start.
        QVERIFY2(listener.notice().contains(foreign ? QStringLiteral("belongs to another user")
                                                    : QStringLiteral("is not a socket")),
                 qPrintable(listener.notice()));
        // For the foreign row this shows that the socket is a new file and not the planted one,
        // which had uid 65534.
        QCOMPARE(statOf(path).st_uid, ::geteuid());
        QFuture<SingleInstance::Answer> asked = askInBackground(path, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(asked.isFinished(), 10000);
        QVERIFY(asked.result().broughtForward);
        QCOMPARE(calls, 1);
    }

    // A folder for the socket that another user owns: the station does not listen there.
    void listenerRefusesAForeignFolder() {
        if (::geteuid() != 0)
            QSKIP("another user's files are made as root");
        const QString runtime = newFolder();
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        const QString path = SingleInstance::serverPath(newFolder());
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(folder)));
        // The test runs as root, which could write in this folder anyway, so the refusal must come
        // from the check of the owner and not from a failed bind.
        QCOMPARE(::lchown(folder.constData(), otherUid, otherUid), 0);
        SingleInstanceListener listener(path, [] {});
        QVERIFY(!listener.isListening());
        QVERIFY2(listener.errorString().contains(QStringLiteral("belongs to another user")),
                 qPrintable(listener.errorString()));
        // A refusal must also leave nothing behind in the other user's folder.
        QVERIFY(!QFileInfo::exists(path));
    }

    void lockFileOfAnotherUserIsNamed() {
        if (::geteuid() != 0)
            QSKIP("another user's files are made as root");
        const QString dataDir = m_root.filePath("foreign-lock/data");
        // The temporary lock creates the folder and the lock file, then releases it at the end of
        // the statement. The file stays on disk, ready to be given to the other user.
        QVERIFY(DataFolderLock(dataDir).foreignOwner().isEmpty());
        const QString lockFile = dataDir + QLatin1Char('/') + DataFolderLock::fileName();
        QCOMPARE(::lchown(QFile::encodeName(lockFile).constData(), otherUid, otherUid), 0);
        const DataFolderLock lock(dataDir);
        QVERIFY2(
            lock.foreignOwner().contains(QStringLiteral("belongs to another user (uid 65534)")),
            qPrintable(lock.foreignOwner()));
    }

    void lockIsHeldByOneAtATime() {
        const QString dataDir = m_root.filePath("lock/new/data");
        // The data folder does not exist yet, nor do its parents: taking the lock creates them.
        // The pointer allows the lock to be released in mid-test.
        auto first = std::make_unique<DataFolderLock>(dataDir);
        QCOMPARE(first->state(), DataFolderLock::State::Held);
        // The second attempt comes from the same process and is still refused, so the lock belongs
        // to one object and not to the process as a whole.
        QCOMPARE(DataFolderLock(dataDir).state(), DataFolderLock::State::Busy);
        // The lock file is made, left empty, and kept.
        const QString lockFile = dataDir + QLatin1Char('/') + DataFolderLock::fileName();
        QVERIFY(QFile::exists(lockFile));
        QCOMPARE(QFileInfo(lockFile).size(), 0);
        first.reset();
        QVERIFY(QFile::exists(lockFile));
        // The file left by the first lock does not keep the folder busy; what counts is whether
        // someone holds the lock on it.
        QCOMPARE(DataFolderLock(dataDir).state(), DataFolderLock::State::Held);
    }

    void lockFailsWhereNoFolderCanBe() {
        // A plain file where a parent folder should be makes the creation fail for root as well,
        // which missing permissions would not.
        QFile file(m_root.filePath("plain-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const DataFolderLock lock(m_root.filePath("plain-file/data"));
        QCOMPARE(lock.state(), DataFolderLock::State::Failed);
        QVERIFY(!lock.error().isEmpty());
    }

    // A later start finds a station that only begins to listen after it asked, and is answered
    // once the window was brought forward.
    void requestReachesAStationThatListensLate() {
        const QString name = SingleInstance::serverPath(m_root.filePath("late"));
        QFuture<SingleInstance::Answer> asked = askInBackground(name, 10000);
        QTest::qWait(300);
        // After 300 ms without a listener the request must still be trying; had it given up at the
        // first failed connection, it would be finished here.
        QVERIFY(!asked.isFinished());
        int calls = 0;
        SingleInstanceListener listener(name, [&calls] { ++calls; });
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(asked.isFinished(), 10000);
        QVERIFY(asked.result().broughtForward);
        QCOMPARE(calls, 1);
    }

    void requestGivesUpWhenNobodyListens() {
        const QString name = SingleInstance::serverPath(m_root.filePath("nobody"));
        // This may block the test's own thread, because there is no listener that needs the event
        // loop.
        QVERIFY(!SingleInstance::askToBringForward(name, QDeadlineTimer(300)).broughtForward);
    }

    // The real program twice on one data folder: the second start brings the first forward and
    // ends, and the first goes on alone (one receipt per order).
    void secondStartBringsTheFirstForward_data() {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::newRow("socket in XDG_RUNTIME_DIR") << true;
        QTest::newRow("socket in the data folder") << false;
    }
    void secondStartBringsTheFirstForward() {
        QFETCH(bool, runtimeFolder);
        const QString runtime = newFolder();
        const ScopedEnv env("XDG_RUNTIME_DIR",
                            runtimeFolder ? std::optional<QString>(runtime) : std::nullopt);
        // With both numbers at 0 the shop has just the orders that the test posts, so the exact
        // PDF counts below hold.
        DemoShopProcess shop({QStringLiteral("--initial-orders"), QStringLiteral("0"),
                              QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        // The rows get the folders twice0 and twice1, so the second row does not find PDFs or a
        // log of the first.
        StationProcess::Setup both =
            setup(QStringLiteral("twice") + QString::number(int(runtimeFolder)));
        both.caFile = shop.caFile();
        // The source is written before the first start, so that the station has the shop to poll
        // from the beginning.
        QVERIFY(StationProcess::writeSource(both.dataDir, shop));

        StationProcess first(both);
        QVERIFY(first.start());
        QTRY_VERIFY_WITH_TIMEOUT(first.successfulPolls() >= 1, 30000);
        QCOMPARE(shop.request("POST", QStringLiteral("/demo/orders")).status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(pdfCount(both.printerDir), 1, 30000);

        StationProcess second(both);
        QElapsedTimer took;
        // Started before the process, so the time reported includes launching it. The limit that
        // the test enforces is the 5 s wait below.
        took.start();
        QVERIFY(second.start());
        QVERIFY2(second.waitForFinished(5000), second.output().constData());
        qInfo("the second start ended after %lld ms", took.elapsed());
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(second.output(), broughtForward);
        QVERIFY(first.log().contains(broughtForward));
        const QString socket = SingleInstance::serverPath(both.dataDir);
        QVERIFY(socket.startsWith((runtimeFolder ? runtime : both.dataDir) + QLatin1Char('/')));
        // The type is checked first: a missing path has mode 0, which would pass the permission
        // check on the next line.
        QVERIFY(S_ISSOCK(statOf(socket).st_mode));
        QCOMPARE(statOf(socket).st_mode & 077, 0u);
        QTRY_VERIFY_WITH_TIMEOUT(
            first.output().contains("Another start on this data folder: the window was brought "
                                    "forward\n"),
            5000);

        // The first station goes on polling and prints the next order once.
        QCOMPARE(first.process().state(), QProcess::Running);
        QCOMPARE(shop.request("POST", QStringLiteral("/demo/orders")).status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(pdfCount(both.printerDir), 2, 30000);
        // Three more successful polls after the second PDF give a repeated print the time to show
        // up. With 7 polls counted here, the test waits for 10 and then expects still 2 PDFs.
        const int polls = first.successfulPolls();
        QTRY_VERIFY_WITH_TIMEOUT(first.successfulPolls() >= polls + 3, 30000);
        QCOMPARE(pdfCount(both.printerDir), 2);
    }

    // The data folder is locked and a listener answers on the station's socket, but in a folder
    // that others may write: the real program is not told that a window was brought forward,
    // says why, and starts no second station.
    void secondStartDoesNotTrustAStrangeSocket() {
        const QString runtime = newFolder();
        const ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        const StationProcess::Setup strange = setup(QStringLiteral("strange"));
        // The test plays the first station itself: it holds the lock and listens on the socket, so
        // the program started below finds the folder busy.
        const DataFolderLock lock(strange.dataDir);
        QCOMPARE(lock.state(), DataFolderLock::State::Held);
        int calls = 0;
        const QString path = SingleInstance::serverPath(strange.dataDir);
        SingleInstanceListener listener(path, [&calls] { ++calls; });
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        // Opened up after the listener has started, so that the socket is a working one and the
        // folder's mode is all that speaks against it.
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0777), 0);

        StationProcess second(strange);
        QVERIFY(second.start());
        // The event loop runs meanwhile, so the listener would answer if it were asked.
        QTRY_VERIFY_WITH_TIMEOUT(!second.running(), 15000);
        const QByteArray output = second.output();
        // A start that did bring the window forward ends with 0; this one ends with 1, so a caller
        // can tell the two apart.
        QCOMPARE(second.process().exitCode(), 1);
        QVERIFY2(output.contains("is open to other users") && output.contains("not trusted") &&
                     output.contains("no second station is started"),
                 output.constData());
        QVERIFY(!output.contains("brought forward"));
        QVERIFY(!output.contains("already running"));
        // The program must turn away before asking: a request that reached the listener would have
        // raised this count.
        QCOMPARE(calls, 0);
    }

    // A station that was killed leaves its lock behind with its process: the next start runs.
    void nextStartRunsAfterAKill_data() {
        QTest::addColumn<bool>("supervised");
        QTest::addColumn<bool>("killSupervisor");
        QTest::addColumn<bool>("killStation");
        QTest::newRow("station without supervisor") << false << false << true;
        QTest::newRow("supervisor (the station follows)") << true << true << false;
        QTest::newRow("supervisor and station") << true << true << true;
    }
    void nextStartRunsAfterAKill() {
        QFETCH(bool, supervised);
        QFETCH(bool, killSupervisor);
        QFETCH(bool, killStation);
        // The row's name is part of the folder, so each way of killing works on its own lock and
        // log.
        const StationProcess::Setup killed =
            setup(QStringLiteral("killed-") + QLatin1String(QTest::currentDataTag()), supervised);

        auto first = std::make_unique<StationProcess>(killed);
        QVERIFY(first->start());
        QTRY_VERIFY_WITH_TIMEOUT(first->log().contains(" starting; log file "), 30000);
        // Under a supervisor the process that was started is not the station, so the station's pid
        // is noted while it still runs.
        const qint64 station = first->stationPid();
        QVERIFY(station > 0);
        QCOMPARE(DataFolderLock(killed.dataDir).state(), DataFolderLock::State::Busy);
        if (killStation)
            ::kill(pid_t(station), SIGKILL);
        if (killSupervisor)
            ::kill(pid_t(first->pid()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        // The end of the started process says nothing about the station when that process is the
        // supervisor. In the row that kills the supervisor alone, the station has to end by
        // itself, or it would still hold the lock.
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(station), 10000);

        StationProcess next(killed);
        QVERIFY(next.start());
        // Both starts write to one log, so the first start's line and the new one make 2.
        QTRY_COMPARE_WITH_TIMEOUT(first->log().count(" starting; log file "), 2, 30000);
        QCOMPARE(next.process().state(), QProcess::Running);
        QVERIFY(!next.output().contains("already running"));
        // The lock is now held by the new start, as the wait above has seen the old station end.
        QCOMPARE(DataFolderLock(killed.dataDir).state(), DataFolderLock::State::Busy);
    }
};

// Written out instead of using a Qt Test main macro, because the same program must be able to
// become the listener child. The application object comes first, since both roles need its event
// loop.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString listenerPath = qEnvironmentVariable(listenerVariable);
    // This has to return before qExec: a child that ran the tests would start further children of
    // its own.
    if (!listenerPath.isEmpty())
        return runListener(listenerPath);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_single_instance.moc"
