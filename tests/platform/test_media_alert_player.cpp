#include "platform/media_alert_player.h"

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

    void stopEndsWithoutCompletion() {
        MediaAlertPlayer player;
        QSignalSpy completed(&player, &AlertPlayer::completed);
        player.play(QStringLiteral("sounds/spn.mp3"));
        QVERIFY(player.isPlaying());
        player.stop();
        QVERIFY(!player.isPlaying());
        QTest::qWait(2500); // longer than the sound itself
        QCOMPARE(completed.size(), 0);
    }

    void missingAssetReportsAnError() {
        MediaAlertPlayer player;
        QSignalSpy errors(&player, &AlertPlayer::errorOccurred);
        player.play(QStringLiteral("sounds/no-such-sound.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
        QVERIFY(!errors.first().first().toString().isEmpty());
        QCOMPARE(player.errorText(), errors.first().first().toString());
        QTRY_VERIFY(!player.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestMediaAlertPlayer)
#include "test_media_alert_player.moc"
