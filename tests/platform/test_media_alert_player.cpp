/*
 * Plays real sounds through the alert player and watches the outcome through its completed and
 * errorOccurred signals. Playback runs on the event loop, so the tests start a sound, then let the
 * QTRY macros or qWait process events while signal spies count what arrives. A sound that runs out
 * reports completion, a stopped one does not, and a missing one reports an error with a text.
 */
#include "platform/media_alert_player.h"

#include <QAudio>
#include <QAudioOutput>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// Real Qt Multimedia on the gstreamer backend; no sound card is needed to reach the end.
class TestMediaAlertPlayer : public QObject {
    Q_OBJECT

private slots:
    void alertSoundIsCompiledIn() {
        MediaAlertPlayer player;
        QFile sound(QStringLiteral(":/assets/sounds/spn.mp3"));
        QVERIFY(sound.open(QIODevice::ReadOnly));
        const QByteArray head = sound.read(3);
        // An ID3 tag or an MPEG frame sync.
        QVERIFY(head == "ID3" || (uchar(head.at(0)) == 0xFF && (uchar(head.at(1)) & 0xE0) == 0xE0));
    }

    void playsToTheEndAndCanPlayAgain() {
        MediaAlertPlayer player;
        QSignalSpy completed(&player, &AlertPlayer::completed);
        QSignalSpy errors(&player, &AlertPlayer::errorOccurred);
        player.play(QStringLiteral("sounds/spn.mp3"));
        // Checked before any event is processed: play itself has to change the state.
        QVERIFY(player.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 15000);
        // Completion is reported once the player has stopped, so a listener can replay at once.
        QVERIFY(!player.isPlaying());
        player.play(QStringLiteral("sounds/spn.mp3"));
        QVERIFY(player.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 15000);
        QCOMPARE(errors.size(), 0);
        QVERIFY(player.errorText().isEmpty());
    }

    void volumeIsClampedAndGivenToTheOutput_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("kept");
        QTest::newRow("0 is silent") << 0 << 0;
        QTest::newRow("50") << 50 << 50;
        QTest::newRow("100 is full") << 100 << 100;
        QTest::newRow("below 0") << -20 << 0;
        QTest::newRow("above 100") << 250 << 100;
    }
    void volumeIsClampedAndGivenToTheOutput() {
        QFETCH(int, percent);
        QFETCH(int, kept);
        MediaAlertPlayer player;
        QCOMPARE(player.volume(), 100);
        player.setVolume(percent);
        QCOMPARE(player.volume(), kept);
        // Finding the output this way relies on it being a child object of the player.
        auto* output = player.findChild<QAudioOutput*>();
        QVERIFY(output);
        // Loudness as people hear it: half the setting is well below half the signal.
        const double expected = QAudio::convertVolume(kept / 100.0, QAudio::LogarithmicVolumeScale,
                                                      QAudio::LinearVolumeScale);
        // The output keeps its volume as a float while the expected value is a double, hence a
        // tolerance instead of equality.
        QVERIFY2(qAbs(output->volume() - expected) < 1e-4,
                 qPrintable(QString::number(output->volume())));
        // This row does not lean on the conversion used above: a setting of 50 gives a signal of
        // about 0.15, which is below half yet not silent.
        if (kept == 50)
            QVERIFY(output->volume() > 0 && output->volume() < 0.5);
    }

    void silentSoundStillPlaysToTheEnd() {
        MediaAlertPlayer player;
        // Volume 0 must not be taken as nothing to play, since listeners still wait for completed.
        player.setVolume(0);
        QSignalSpy completed(&player, &AlertPlayer::completed);
        player.play(QStringLiteral("sounds/spn.mp3"));
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 15000);
    }

    void stopEndsWithoutCompletion() {
        MediaAlertPlayer player;
        QSignalSpy completed(&player, &AlertPlayer::completed);
        player.play(QStringLiteral("sounds/spn.mp3"));
        QVERIFY(player.isPlaying());
        player.stop();
        QVERIFY(!player.isPlaying());
        // The wait processes events, so a completion arriving late would be counted.
        QTest::qWait(2500); // longer than the sound itself
        QCOMPARE(completed.size(), 0);
    }

    void missingAssetReportsAnError() {
        MediaAlertPlayer player;
        QSignalSpy errors(&player, &AlertPlayer::errorOccurred);
        player.play(QStringLiteral("sounds/no-such-sound.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
        // The first argument of the signal is the error text, and errorText has to keep the same
        // one.
        QVERIFY(!errors.first().first().toString().isEmpty());
        QCOMPARE(player.errorText(), errors.first().first().toString());
        // The player may stop a little after the error is reported, so this is polled.
        QTRY_VERIFY(!player.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestMediaAlertPlayer)
#include "test_media_alert_player.moc"
