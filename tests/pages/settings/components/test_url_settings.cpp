#include "pages/settings/components/url_card.h"
#include "pages/settings/components/url_settings.h"
#include "support/test_data_dir.h"
#include "support/visible_dialogs.h"
#include "widgets/busy_button.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

const QByteArray threeSources =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":"t1","expireAt":10},)"
    R"({"id":2,"baseUrl":"https://two.example","jwt":"t2","expireAt":20},)"
    R"({"id":3,"baseUrl":"https://three.example/","jwt":"t3","expireAt":30}])";

// Raw strings stay outside the test class: moc cannot skip them inside function bodies.
const QByteArray withoutSecond =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":"t1","expireAt":10},)"
    R"({"id":3,"baseUrl":"https://three.example/","jwt":"t3","expireAt":30}])";
const QByteArray oneSource = R"([{"id":7,"baseUrl":"https://a.example","jwt":"","expireAt":1}])";
const QByteArray notAList = R"({"id":1})";
const QByteArray wrongTokenType =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":5,"expireAt":1}])";

struct ShownForm {
    std::unique_ptr<UrlSettings> form = std::make_unique<UrlSettings>();

    ShownForm() {
        form->resize(700, 650);
        form->setStyleSheet(QStringLiteral("UrlSettings { background: white; }"));
        form->show();
    }
    QList<UrlCard*> cards() const {
        QList<UrlCard*> shown;
        for (UrlCard* card : form->findChildren<UrlCard*>()) {
            if (card->isVisibleTo(form.get()))
                shown.append(card);
        }
        return shown;
    }
    QStringList urls() const {
        QStringList texts;
        for (UrlCard* card : cards())
            texts.append(card->findChild<QLabel*>(QStringLiteral("urlCardText"))->text());
        return texts;
    }
    QLineEdit* field() const { return form->findChild<QLineEdit*>(QStringLiteral("fieldEdit")); }
    BusyButton* button() const {
        return form->findChild<BusyButton*>(QStringLiteral("saveUrlButton"));
    }
};

QAbstractButton* dialogButton(const QString& text) {
    for (QDialog* dialog : VisibleDialogs::showing(text)) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text() == text && button->isVisible())
                return button;
        }
    }
    return nullptr;
}

} // namespace

class TestUrlSettings : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { VisibleDialogs::closeAll(); }

    void listShowsSavedSourcesInOrder() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.urls(), QStringList({"https://one.example", "https://two.example",
                                                "https://three.example/"}));
        auto* list = shown.form->findChild<QWidget*>(QStringLiteral("savedUrls"));
        QCOMPARE(list->size(), QSize(450, 500));
        QCOMPARE(shown.form->findChild<QWidget*>(QStringLiteral("urlField"))->width(), 300);
        QVERIFY(shown.form->findChild<QLabel*>(QStringLiteral("fieldIcon")));
        QCOMPARE(shown.button()->text(), QStringLiteral("Save"));
        QVERIFY(shown.button()->isEnabled());

        UrlCard* card = shown.cards().first();
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!card->isHovered());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(card, &enter);
        QVERIFY(card->isHovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
        QVERIFY(!card->isHovered());
    }

    void withoutFileTheListIsEmptyAndSilent_data() {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("no file") << false;
        QTest::newRow("empty file") << true;
    }

    void withoutFileTheListIsEmptyAndSilent() {
        QFETCH(bool, emptyFile);
        TestDataDir data;
        if (emptyFile)
            data.writeFile("urls.json", "");
        ShownForm shown;
        QTRY_VERIFY(shown.form->state()->sourcesLoaded());
        QVERIFY(shown.cards().isEmpty());
        QVERIFY(VisibleDialogs::all().isEmpty());
        QVERIFY(shown.button()->isEnabled());
    }

    void choosingAnEntryStartsEditMode() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        QTest::mouseClick(shown.cards().at(1), Qt::LeftButton);
        QCOMPARE(shown.field()->text(), QStringLiteral("https://two.example"));
        QCOMPARE(shown.button()->text(), QStringLiteral("Update"));
        QCOMPARE(shown.form->state()->editingSource()->id, 2);

        QTest::mouseClick(shown.cards().at(2), Qt::LeftButton);
        QCOMPARE(shown.field()->text(), QStringLiteral("https://three.example/"));
        QCOMPARE(shown.form->state()->editingSource()->id, 3);
    }

    void deleteOnlyWhenConfirmed_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("expectedFile");
        QTest::newRow("Confirm") << "Confirm" << withoutSecond;
        QTest::newRow("Cancel") << "Cancel" << threeSources;
        QTest::newRow("tap outside") << "" << threeSources;
    }

    void deleteOnlyWhenConfirmed() {
        QFETCH(QString, answer);
        QFETCH(QByteArray, expectedFile);
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        // Edit mode and the typed text are not touched by a delete.
        QTest::mouseClick(shown.cards().at(0), Qt::LeftButton);
        QTest::keyClicks(shown.field(), QStringLiteral("/x"));

        QTest::mouseClick(shown.cards().at(1)->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(QStringLiteral("Confirm")));
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Are you sure to delete ?")).size() == 1);
        if (answer.isEmpty())
            VisibleDialogs::closeAll();
        else
            QTest::mouseClick(dialogButton(answer), Qt::LeftButton);
        QTRY_VERIFY(VisibleDialogs::all().isEmpty());
        QTRY_COMPARE(data.readFile("urls.json"), expectedFile);
        QTest::qWait(50);
        QCOMPARE(data.readFile("urls.json"), expectedFile);
        QCOMPARE(shown.cards().size(), answer == QStringLiteral("Confirm") ? 2 : 3);
        QCOMPARE(shown.field()->text(), QStringLiteral("https://one.example/x"));
        QCOMPARE(shown.form->state()->editingSource()->id, 1);
    }

    void deletingTheLastSourceWritesAnEmptyList() {
        TestDataDir data;
        data.writeFile("urls.json", oneSource);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 1);
        QTest::mouseClick(shown.cards().first()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(QStringLiteral("Confirm")));
        QTest::mouseClick(dialogButton(QStringLiteral("Confirm")), Qt::LeftButton);
        QTRY_COMPARE(data.readFile("urls.json"), QByteArray("[]"));
        QVERIFY(shown.cards().isEmpty());
    }

    void failedDeleteWriteIsReported() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);

        // Swap the data folder for a plain file: the write cannot create it again.
        const QString folder = QDir::cleanPath(data.path());
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QTest::mouseClick(shown.cards().at(0)->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(QStringLiteral("Confirm")));
        QTest::mouseClick(dialogButton(QStringLiteral("Confirm")), Qt::LeftButton);
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        const QString notice =
            VisibleDialogs::texts(VisibleDialogs::showing(QStringLiteral("Error")).first())
                .join(QLatin1Char('\n'));
        QVERIFY2(notice.contains(QStringLiteral("not saved")), qPrintable(notice));
        QVERIFY2(notice.contains(data.file("urls.json")), qPrintable(notice));

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
        QCOMPARE(data.readFile("urls.json"), threeSources);
    }

    void unusableFileIsShownAndNeverOverwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        QTest::newRow("cut short")
            << QByteArray("[{\"id\":1,\"baseUrl\":\"https://one.ex") << "not valid JSON";
        QTest::newRow("not a list") << notAList << "not a JSON list";
        QTest::newRow("token of the wrong type") << wrongTokenType << "jwt";
    }

    void unusableFileIsShownAndNeverOverwritten() {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        TestDataDir data;
        data.writeFile("urls.json", content);
        ShownForm shown;
        auto* error = shown.form->findChild<QLabel*>(QStringLiteral("loadErrorLabel"));
        QTRY_VERIFY(error->isVisible());
        QVERIFY2(error->text().contains(data.file("urls.json")), qPrintable(error->text()));
        QVERIFY2(error->text().contains(problem), qPrintable(error->text()));
        QVERIFY(!shown.button()->isEnabled());
        QTest::keyClicks(shown.field(), QStringLiteral("shop.example"));
        QTest::keyClick(shown.field(), Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(!shown.form->state()->isLoading());
        QCOMPARE(data.readFile("urls.json"), content);

        data.writeFile("urls.json", threeSources);
        QTest::mouseClick(shown.form->findChild<QAbstractButton*>(QStringLiteral("retryButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(shown.cards().size(), 3);
        QVERIFY(!error->isVisible());
        QVERIFY(shown.button()->isEnabled());
    }
};

QTEST_MAIN(TestUrlSettings)
#include "test_url_settings.moc"
