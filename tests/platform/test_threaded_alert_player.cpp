#include "common/app_thread.h"
#include "common/async.h"
#include "platform/threaded_alert_player.h"
#include "support/fake_alert_player.h"

#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// What happened to the real player, as seen from the audio thread.
struct Seen {
    QMutex mutex;
    QThread* audioThread = nullptr; // the players' audio thread
    QThread* madeOn = nullptr;
    QPointer<FakeAlertPlayer> player;
    QStringList calls; // "play:<asset>" and "stop", in order, each with the thread it ran on
    bool allOnAudioThread = true;
};

// A fake that records each call and the thread it ran on.
class RecordingPlayer : public FakeAlertPlayer {
public:
    explicit RecordingPlayer(Seen* seen) : m_seen(seen) {}
    void play(const QString& asset) override {
        note(QStringLiteral("play:") + asset);
        FakeAlertPlayer::play(asset);
    }
    void stop() override {
        note(QStringLiteral("stop"));
        FakeAlertPlayer::stop();
    }

private:
    void note(const QString& call) {
        const QMutexLocker lock(&m_seen->mutex);
        m_seen->calls.append(call);
        m_seen->allOnAudioThread &= QThread::currentThread() == m_seen->audioThread;
    }
    Seen* m_seen;
};

ThreadedAlertPlayer::Factory recordingFactory(Seen* seen, QThread* audioThread) {
    seen->audioThread = audioThread;
    return [seen] {
        auto player = std::make_unique<RecordingPlayer>(seen);
        const QMutexLocker lock(&seen->mutex);
        seen->madeOn = QThread::currentThread();
        seen->player = player.get();
        return player;
    };
}

QStringList callsOf(Seen& seen) {
    const QMutexLocker lock(&seen.mutex);
    return seen.calls;
}

} // namespace

class TestThreadedAlertPlayer : public QObject {
    Q_OBJECT

    // The audio thread of the run, as main makes it.
    AppThread* m_audio = nullptr;

private slots:
    void initTestCase() {
        m_audio = new AppThread(QStringLiteral("audio"));
        m_audio->start();
    }

    void realPlayerLivesOnTheAudioThread() {
        Seen seen;
        ThreadedAlertPlayer player(m_audio, recordingFactory(&seen, m_audio));
        QVERIFY(m_audio != QThread::currentThread());
        player.play(QStringLiteral("sounds/spn.mp3"));
        QVERIFY(player.isPlaying());
        QTRY_COMPARE(callsOf(seen), QStringList{QStringLiteral("play:sounds/spn.mp3")});
        QCOMPARE(seen.madeOn, m_audio);
        QCOMPARE(seen.player->thread(), m_audio);
        QVERIFY(seen.allOnAudioThread);

        player.stop();
        QVERIFY(!player.isPlaying());
        QTRY_COMPARE(callsOf(seen).size(), 2);
        QCOMPARE(callsOf(seen).last(), QStringLiteral("stop"));
    }

    // Nothing is made until the first sound: a stop or a volume before it reaches no player,
    // and the first play() makes it with the volume set so far.
    void realPlayerIsMadeAtTheFirstPlay() {
        Seen seen;
        ThreadedAlertPlayer player(m_audio, recordingFactory(&seen, m_audio));
        player.setVolume(40);
        player.stop();
        // Runs after the calls above on the audio thread.
        runOnThread(m_audio, [] {}).waitForFinished();
        {
            const QMutexLocker lock(&seen.mutex);
            QCOMPARE(seen.madeOn, nullptr);
        }
        QVERIFY(callsOf(seen).isEmpty());

        player.play(QStringLiteral("a.mp3"));
        QTRY_COMPARE(callsOf(seen), QStringList{QStringLiteral("play:a.mp3")});
        int realVolume = -1;
        QMetaObject::invokeMethod(
            seen.player, [&] { realVolume = seen.player->volume(); }, Qt::BlockingQueuedConnection);
        QCOMPARE(realVolume, 40);
    }

    void endAndErrorComeBackOnTheCallersThread() {
        Seen seen;
        ThreadedAlertPlayer player(m_audio, recordingFactory(&seen, m_audio));
        QSignalSpy completed(&player, &AlertPlayer::completed);
        QSignalSpy failed(&player, &AlertPlayer::errorOccurred);
        QThread* completedOn = nullptr;
        connect(&player, &AlertPlayer::completed, this,
                [&] { completedOn = QThread::currentThread(); });

        player.play(QStringLiteral("a.mp3"));
        QTRY_VERIFY(!callsOf(seen).isEmpty());
        QMetaObject::invokeMethod(seen.player, &FakeAlertPlayer::finish,
                                  Qt::BlockingQueuedConnection);
        QTRY_COMPARE(completed.size(), 1);
        QCOMPARE(completedOn, QThread::currentThread());
        QVERIFY(!player.isPlaying());

        player.play(QStringLiteral("a.mp3"));
        QMetaObject::invokeMethod(
            seen.player, [&] { seen.player->fail(QStringLiteral("no device")); },
            Qt::BlockingQueuedConnection);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("no device"));
        QCOMPARE(player.errorText(), QStringLiteral("no device"));
        QVERIFY(!player.isPlaying());
    }

    // The volume reaches the real player in order with the calls around it (clamped once), and
    // the reason a sound went unheard comes back with its end.
    void volumeAndUnheardSoundPassThrough() {
        Seen seen;
        ThreadedAlertPlayer player(m_audio, recordingFactory(&seen, m_audio));
        QSignalSpy completed(&player, &AlertPlayer::completed);
        player.setVolume(140);
        QCOMPARE(player.volume(), 100);
        player.setVolume(35);
        player.play(QStringLiteral("a.mp3"));
        QTRY_VERIFY(!callsOf(seen).isEmpty());
        int realVolume = -1;
        QMetaObject::invokeMethod(
            seen.player,
            [&] {
                realVolume = seen.player->volume();
                seen.player->notHeard = QStringLiteral("No audio output device");
                seen.player->finish();
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(realVolume, 35);
        QTRY_COMPARE(completed.size(), 1);
        QCOMPARE(player.whyNotHeard(),
                 std::optional<QString>(QStringLiteral("No audio output device")));

        player.play(QStringLiteral("a.mp3"));
        QMetaObject::invokeMethod(
            seen.player,
            [&] {
                seen.player->notHeard.reset();
                seen.player->finish();
            },
            Qt::BlockingQueuedConnection);
        QTRY_COMPARE(completed.size(), 2);
        QCOMPARE(player.whyNotHeard(), std::nullopt);
    }

    // Going away stops the sound and deletes the real player, even right after it was made.
    void destructionStopsAndDeletesTheRealPlayer() {
        Seen seen;
        {
            ThreadedAlertPlayer player(m_audio, recordingFactory(&seen, m_audio));
            player.play(QStringLiteral("a.mp3"));
        }
        QCOMPARE(callsOf(seen),
                 (QStringList{QStringLiteral("play:a.mp3"), QStringLiteral("stop")}));
        QVERIFY(seen.player.isNull());
    }
};

QTEST_MAIN(TestThreadedAlertPlayer)
#include "test_threaded_alert_player.moc"
