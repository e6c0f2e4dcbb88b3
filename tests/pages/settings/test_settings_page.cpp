/*
 * Drives the settings page with mouse and key events and checks which form it shows, when a form
 * is built anew and when it is kept. The smaller tests use a ShownPage, with data files written
 * before it is built so that the first form finds them. The two screenshot tests start the whole
 * app and go from the navigator through the home page and the main layout to reach the settings
 * page. The current form is checked straight after a click, while loaded content is polled with
 * the QTRY macros because it can arrive later.
 */
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "layout/main_layout.h"
#include "pages/settings/components/printer_settings.h"
#include "pages/settings/components/station_settings.h"
#include "pages/settings/components/url_card.h"
#include "pages/settings/components/url_settings.h"
#include "pages/settings/settings_page.h"
#include "support/screenshots.h"
#include "support/test_data_dir.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The two literals join into one JSON array. The order matters: the test that clicks the first
// card expects id 1.
const QByteArray twoSources =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":"t1","expireAt":10},)"
    R"({"id":2,"baseUrl":"https://two.example","jwt":"t2","expireAt":20}])";
// Shares no id or address with twoSources, so a form showing three.example must have read the file
// after it was replaced.
const QByteArray oneSource =
    R"([{"id":3,"baseUrl":"https://three.example","jwt":"t3","expireAt":30}])";

// Collects the addresses of the cards in findChildren order. isVisibleTo(form) asks whether a card
// would show if the form did, so a hidden card is left out even though it is still a child.
QStringList shownUrls(QWidget* form) {
    QStringList urls;
    for (UrlCard* card : form->findChildren<UrlCard*>()) {
        if (card->isVisibleTo(form))
            urls.append(card->source()->baseUrl);
    }
    return urls;
}

// The page is given the address of sources, so sources must stay declared first: members are built
// in order and destroyed in reverse, which lets the service outlive the page.
struct ShownPage {
    UrlService sources;
    std::unique_ptr<SettingsPage> page = std::make_unique<SettingsPage>(nullptr, &sources);

    ShownPage() {
        page->resize(1000, 720);
        page->show();
    }
    // The name is matched against objectName, not the button's text; findChild gives null when
    // nothing matches.
    void press(const char* name) const {
        QTest::mouseClick(page->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    // Null while another kind of form is shown, so checking the result also checks the form's
    // type.
    UrlSettings* urlForm() const { return qobject_cast<UrlSettings*>(page->currentForm()); }
};

const char* const stationText = R"({"alertVolume":70,"receiptPaper":"80 mm roll",)"
                                R"("startAtLogin":true,"autoAccept":false})";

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
        // The page is 1000 wide, so panels of 200 and 700 leave 100 for the space around them.
        QCOMPARE(side->width(), 200);
        QCOMPARE(content->width(), 700);
        QVERIFY(side->geometry().right() < content->geometry().left());
        QCOMPARE(
            shown.page->findChild<QPushButton*>(QStringLiteral("printerSettingsButton"))->text(),
            QStringLiteral("Printer Settings"));
        QCOMPARE(shown.page->findChild<QPushButton*>(QStringLiteral("urlSettingsButton"))->text(),
                 QStringLiteral("URL Settings"));

        // Nothing has been pressed yet, so this is the form the page opens with.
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
        // Puts source 1 into the form's editing state, giving the test something that would still
        // be there later if the old form were reused.
        QTest::mouseClick(first->findChildren<UrlCard*>().first(), Qt::LeftButton);
        QCOMPARE(first->state()->editingSource()->id, 1);

        shown.press("printerSettingsButton");
        QVERIFY(qobject_cast<PrinterSettings*>(shown.page->currentForm()));
        QTRY_COMPARE(shown.page->currentForm()
                         ->findChild<QWidget*>(QStringLiteral("pageWidthField"))
                         ->isVisible(),
                     true);

        // Replaced while the printer form is up, so the new address can only come from a load made
        // after returning.
        data.writeFile("urls.json", oneSource);
        shown.press("urlSettingsButton");
        // Newness is judged by state, not by comparing with the old pointer, since a new form may
        // be given the address of a freed one.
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

        // Makes an unwanted reload visible: the form would drop from two cards to one.
        data.writeFile("urls.json", oneSource);
        shown.press("urlSettingsButton");
        // Gives a wrongly started reload time to finish. Polling would not do here, because the
        // expected state already holds and would pass at once.
        QTest::qWait(50);
        QCOMPARE(shown.urlForm(), form);
        QCOMPARE(field->text(), QStringLiteral("shop.example"));
        QCOMPARE(form->state()->urlText(), QStringLiteral("shop.example"));
        QCOMPARE(shownUrls(form).size(), 2);

        // The same rule for the printer form: pressing the button of the form already shown must
        // leave the same object in place.
        shown.press("printerSettingsButton");
        auto* printer = shown.page->currentForm();
        shown.press("printerSettingsButton");
        QCOMPARE(shown.page->currentForm(), printer);
    }

    // The side panel must look the same pixel for pixel whichever form is open, so a highlight on
    // the active button would fail this test.
    void buttonsDoNotMarkTheFormShown() {
        TestDataDir data;
        ShownPage shown;
        auto* side = shown.page->findChild<QFrame*>(QStringLiteral("settingsSidePanel"));
        const QImage withUrlForm = side->grab().toImage();
        shown.press("printerSettingsButton");
        QVERIFY(qobject_cast<PrinterSettings*>(shown.page->currentForm()));
        // Takes the pointer off the pressed button, as a hover effect would change the pixels. The
        // point lies inside the 1000 by 720 page but well clear of the side panel.
        QTest::mouseMove(shown.page.get(), QPoint(900, 700));
        QCOMPARE(side->grab().toImage(), withUrlForm);
    }

    void stationSettingsButtonOpensTheStationForm() {
        TestDataDir data;
        ShownPage shown;
        auto* button = shown.page->findChild<QPushButton*>(QStringLiteral("stationSettingsButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Station Settings"));
        // Beside the other two, below them in the side panel.
        auto* urls = shown.page->findChild<QPushButton*>(QStringLiteral("urlSettingsButton"));
        QCOMPARE(button->parentWidget(), urls->parentWidget());
        QVERIFY(button->geometry().top() > urls->geometry().bottom());

        shown.press("stationSettingsButton");
        auto* form = qobject_cast<StationSettings*>(shown.page->currentForm());
        QVERIFY(form);
        // Waits for loading to end, so that the second press meets a finished form. No
        // station.json is written in this test.
        QTRY_COMPARE(form->state()->phase(), StationSettingsState::Phase::Ready);
        shown.press("stationSettingsButton");
        QCOMPARE(shown.page->currentForm(), form);
        shown.press("urlSettingsButton");
        QVERIFY(shown.urlForm());
    }

    void stationSettingsScreenshot() {
        TestDataDir data;
        data.writeFile("urls.json", twoSources);
        data.writeFile("station.json", stationText);
        MyApp app;
        app.show();
        auto* home = qobject_cast<MyHomePage*>(app.navigator()->currentPage());
        QVERIFY(home);
        // Polls until the home page's content has become the main layout. The cast is repeated
        // below because the macro keeps no pointer.
        QTRY_VERIFY(qobject_cast<MainLayout*>(home->content()));
        auto* layout = qobject_cast<MainLayout*>(home->content());
        app.window()->showNormal();
        app.window()->setGeometry(0, 0, 1920, 1080);
        // The window system may apply the new size later, so the test waits before anything is
        // laid out or grabbed for the picture.
        QTRY_COMPARE(app.window()->size(), QSize(1920, 1080));
        layout->navigateTo(QStringLiteral("Settings"));
        auto* page = qobject_cast<SettingsPage*>(layout->currentPage());
        QVERIFY(page);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("stationSettingsButton")),
                          Qt::LeftButton);
        auto* form = qobject_cast<StationSettings*>(page->currentForm());
        QVERIFY(form);
        QTRY_VERIFY(form->findChild<QCheckBox*>(QStringLiteral("autoAcceptCheckBox"))->isVisible());
        const QPixmap shot = app.window()->grab();
        // A pixmap's size counts device pixels, so this holds at a device pixel ratio of 1; at 2
        // the grab would be 3840 by 2160.
        QCOMPARE(shot.size(), QSize(1920, 1080));
        // An empty return value counts as a failed save.
        QVERIFY(
            !saveScreenshot(shot, QStringLiteral("settings_station_settings_1920x1080")).isEmpty());
    }

    void screenshotsInTheMainWindow() {
        TestDataDir data;
        data.writeFile("urls.json", twoSources);
        MyApp app;
        app.show();
        auto* home = qobject_cast<MyHomePage*>(app.navigator()->currentPage());
        QVERIFY(home);
        QTRY_VERIFY(qobject_cast<MainLayout*>(home->content()));
        auto* layout = qobject_cast<MainLayout*>(home->content());
        app.window()->showNormal();
        app.window()->setGeometry(0, 0, 1280, 800);
        QTRY_COMPARE(app.window()->size(), QSize(1280, 800));
        layout->navigateTo(QStringLiteral("Settings"));
        auto* page = qobject_cast<SettingsPage*>(layout->currentPage());
        QVERIFY(page);
        auto* urls = qobject_cast<UrlSettings*>(page->currentForm());
        QTRY_COMPARE(shownUrls(urls).size(), 2);

        // The panels take 95% of the window's height.
        auto* content = page->findChild<QFrame*>(QStringLiteral("settingsContentPanel"));
        // 95% of 800 is 760, but the panel cannot be taller than the page: if the page gets 740,
        // then 740 is expected.
        QTRY_COMPARE(content->height(), qMin(static_cast<int>(800 * 0.95), page->height()));
        QVERIFY(!saveScreenshot(app.window()->grab(), QStringLiteral("settings_url_settings"))
                     .isEmpty());

        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("printerSettingsButton")),
                          Qt::LeftButton);
        // The whole expression runs again on every poll, and the null check must come first
        // because the field may not exist yet.
        QTRY_VERIFY(page->currentForm()->findChild<QWidget*>(QStringLiteral("pageWidthField")) &&
                    page->currentForm()
                        ->findChild<QWidget*>(QStringLiteral("pageWidthField"))
                        ->isVisible());
        QVERIFY(!saveScreenshot(app.window()->grab(), QStringLiteral("settings_printer_settings"))
                     .isEmpty());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
