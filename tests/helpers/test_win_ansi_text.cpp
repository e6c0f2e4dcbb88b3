/*
 * Checks the exact bytes that toWinAnsi produces, one row per kind of character. Qt Test runs
 * conversion once for each row added by conversion_data, so a new case needs just a row there.
 */
#include "helpers/win_ansi_text.h"

#include <QtTest>

class TestWinAnsiText : public QObject {
    Q_OBJECT

private slots:
    void conversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("ASCII") << QStringLiteral("2 x Burger") << QByteArray("2 x Burger");
        // The byte literal is split because a hex escape takes in the hex digits that follow it:
        // unsplit, the 4 of 4.50 would become part of the escape. Two rows below are split for the
        // same reason.
        QTest::newRow("pound sign") << QStringLiteral("£4.50")
                                    << QByteArray("\xa3"
                                                  "4.50");
        QTest::newRow("Latin-1 letters keep their accents")
            << QStringLiteral("Zoë Café") << QByteArray("Zo\xeb Caf\xe9");
        QTest::newRow("code page 1252 extras") << QStringLiteral("€ “quoted” – — ‘a’ … Œ š Ÿ ™")
                                               << QByteArray("\x80 \x93quoted\x94 \x96 \x97 \x91"
                                                             "a\x92 \x85 \x8c \x9a \x9f \x99");
        QTest::newRow("decomposed accent composes first")
            << QStringLiteral("Cafe\u0301") << QByteArray("Caf\xe9");
        // á and ó have a byte in the encoding and keep their accent, while ř, Ō, ź and ğ fall back
        // to the bare letter. Ł and ı have no separate accent to strip, yet still give L and i.
        QTest::newRow("accents outside the encoding are dropped")
            << QStringLiteral("Ōsaka Dvořák Łódź Ağrı")
            << QByteArray("Osaka Dvor\xe1k L\xf3"
                          "dz Agri");
        QTest::newRow("compatibility forms")
            << QStringLiteral("ﬁsh ① ＡＢ") << QByteArray("fish 1 AB");
        QTest::newRow("no Latin form") << QStringLiteral("山 ☕ Ж") << QByteArray("? ? ?");
        // The emoji takes two QChars, a surrogate pair, but must give one byte.
        QTest::newRow("a character outside the basic plane is one ?")
            << QStringLiteral("a😀b") << QByteArray("a?b");
        QTest::newRow("emoji variation selector and joiner vanish")
            << QStringLiteral("☕\uFE0F\u200Dx") << QByteArray("?x");
        QTest::newRow("control characters become spaces")
            << QStringLiteral("a\tb\nc\u0085d") << QByteArray("a b c d");
        QTest::newRow("dashes and minus") << QStringLiteral("a‐b−c") << QByteArray("a-b-c");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    }

    void conversion() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toWinAnsi(text), bytes);
    }
};

QTEST_MAIN(TestWinAnsiText)
#include "test_win_ansi_text.moc"
