#include "pages/settings/components/printer_settings.h"
#include "pages/settings/components/url_card.h"
#include "pages/settings/components/url_settings.h"
#include "pages/settings/settings_page.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

const QByteArray twoSources =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":"t1","expireAt":10},)"
    R"({"id":2,"baseUrl":"https://two.example","jwt":"t2","expireAt":20}])";
const QByteArray oneSource =
    R"([{"id":3,"baseUrl":"https://three.example","jwt":"t3","expireAt":30}])";

QStringList shownUrls(QWidget* form) {
    QStringList urls;
    for (UrlCard* card : form->findChildren<UrlCard*>()) {
        if (card->isVisibleTo(form))
            urls.append(card->source()->baseUrl);
    }
    return urls;
}

struct ShownPage {
    std::unique_ptr<SettingsPage> page = std::make_unique<SettingsPage>();

    ShownPage() {
        page->resize(1000, 720);
        page->show();
    }
    void press(const char* name) const {
        QTest::mouseClick(page->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    UrlSettings* urlForm() const { return qobject_cast<UrlSettings*>(page->currentForm()); }
};

} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT

private slots:
    void panelsAndFirstForm() {
        TestDataDir data;
        data.writeFile("urls.json", twoSources);
        ShownPage shown;
        auto* side = shown.page->findChild<QFrame*>(QStringLiteral("settingsSidePanel"));
        auto* content = shown.page->findChild<QFrame*>(QStringLiteral("settingsContentPanel"));
        QCOMPARE(side->width(), 200);
        QCOMPARE(content->width(), 700);
        QVERIFY(side->geometry().right() < content->geometry().left());
        QCOMPARE(
            shown.page->findChild<QPushButton*>(QStringLiteral("printerSettingsButton"))->text(),
            QStringLiteral("Printer Settings"));
        QCOMPARE(shown.page->findChild<QPushButton*>(QStringLiteral("urlSettingsButton"))->text(),
                 QStringLiteral("URL Settings"));

        QVERIFY(shown.urlForm());
        QVERIFY(content->isAncestorOf(shown.urlForm()));
        QTRY_COMPARE(shownUrls(shown.urlForm()),
                     QStringList({"https://one.example", "https://two.example"}));
    }

    void otherFormIsNewAndLoadsAgain() {
        TestDataDir data;
        data.writeFile("urls.json", twoSources);
        ShownPage shown;
        UrlSettings* first = shown.urlForm();
        QTRY_COMPARE(shownUrls(first).size(), 2);
        QTest::mouseClick(first->findChildren<UrlCard*>().first(), Qt::LeftButton);
        QCOMPARE(first->state()->editingSource()->id, 1);

        shown.press("printerSettingsButton");
        QVERIFY(qobject_cast<PrinterSettings*>(shown.page->currentForm()));
        QTRY_COMPARE(shown.page->currentForm()
                         ->findChild<QWidget*>(QStringLiteral("pageWidthField"))
                         ->isVisible(),
                     true);

        data.writeFile("urls.json", oneSource);
        shown.press("urlSettingsButton");
        UrlSettings* again = shown.urlForm();
        QVERIFY(again);
        QVERIFY(!again->state()->editingSource());
        QCOMPARE(again->findChild<QLineEdit*>(QStringLiteral("fieldEdit"))->text(), QString());
        QTRY_COMPARE(shownUrls(again), QStringList({"https://three.example"}));
    }

    void sameFormKeepsItsState() {
        TestDataDir data;
        data.writeFile("urls.json", twoSources);
        ShownPage shown;
        UrlSettings* form = shown.urlForm();
        QTRY_COMPARE(shownUrls(form).size(), 2);
        QLineEdit* field = form->findChild<QLineEdit*>(QStringLiteral("fieldEdit"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("shop.example"));

        data.writeFile("urls.json", oneSource);
        shown.press("urlSettingsButton");
        QTest::qWait(50);
        QCOMPARE(shown.urlForm(), form);
        QCOMPARE(field->text(), QStringLiteral("shop.example"));
        QCOMPARE(form->state()->urlText(), QStringLiteral("shop.example"));
        QCOMPARE(shownUrls(form).size(), 2);

        shown.press("printerSettingsButton");
        auto* printer = shown.page->currentForm();
        shown.press("printerSettingsButton");
        QCOMPARE(shown.page->currentForm(), printer);
    }

    void buttonsDoNotMarkTheFormShown() {
        TestDataDir data;
        ShownPage shown;
        auto* side = shown.page->findChild<QFrame*>(QStringLiteral("settingsSidePanel"));
        const QImage withUrlForm = side->grab().toImage();
        shown.press("printerSettingsButton");
        QVERIFY(qobject_cast<PrinterSettings*>(shown.page->currentForm()));
        QTest::mouseMove(shown.page.get(), QPoint(900, 700));
        QCOMPARE(side->grab().toImage(), withUrlForm);
    }

    void screenshots() {
        const QString dir = qEnvironmentVariable("ORVAK_TEST_BINARY_DIR");
        if (dir.isEmpty())
            QSKIP("ORVAK_TEST_BINARY_DIR is not set");
        QDir().mkpath(dir + QStringLiteral("/screenshots"));
        TestDataDir data;
        data.writeFile("urls.json", twoSources);
        ShownPage shown;
        QTRY_COMPARE(shownUrls(shown.urlForm()).size(), 2);
        QVERIFY(shown.page->grab().save(dir +
                                        QStringLiteral("/screenshots/settings_url_settings.png")));
        shown.press("printerSettingsButton");
        QTRY_VERIFY(shown.page->currentForm()
                        ->findChild<QWidget*>(QStringLiteral("pageWidthField"))
                        ->isVisible());
        QVERIFY(shown.page->grab().save(
            dir + QStringLiteral("/screenshots/settings_printer_settings.png")));
    }
};

QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
