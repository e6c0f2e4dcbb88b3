/*
 * Checks that the three health lights show what was reported to a StationHealth, both in the
 * colours the widget returns and in the pixels it paints, and that a tap opens and closes the
 * panel. Reports go into the health object, its time comes from a FixedClock, and the lights read
 * it through the pointer they are given. A change of time alone reaches the lights at a refresh,
 * so the tests either call refresh or shorten its interval.
 */
#include "layout/health_lights.h"
#include "support/fixed_clock.h"
#include "widgets/health_dot.h"
#include "widgets/health_panel.h"

#include <QApplication>
#include <QTest>
#include <functional>

using namespace std::chrono_literals;

namespace {

const QString shopA = QStringLiteral("https://a.example");
const QString shopB = QStringLiteral("https://b.example");
// Time zero for the tests; later moments are offsets from it, so start.addSecs(61) is 61 seconds
// after the clock's first reading.
const QDateTime start(QDate(2026, 12, 16), QTime(21, 40));

using Scenario = std::function<void(StationHealth&, FixedClock&)>;

QColor pixelAt(const QImage& image, const QPoint& point) {
    return image.pixelColor(point);
}

} // namespace

// Lets a std::function travel through addColumn and QFETCH, which handle values as meta types. The
// macro specialises a Qt template, hence its place in the global namespace.
Q_DECLARE_METATYPE(Scenario)

class TestHealthLights : public QObject {
    Q_OBJECT

    std::shared_ptr<FixedClock> clock;

private slots:
    // Runs before each test and each data row, so a row that moves the clock does not shift the
    // start of the next one.
    void init() { clock = std::make_shared<FixedClock>(start); }

    // Green fine, amber failing, red down, per light; the sources light shows the worst source.
    void coloursPerLevel_data() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QColor>("sources");
        QTest::addColumn<QColor>("printer");
        QTest::addColumn<QColor>("sound");
        const QColor green = HealthDot::fineGreen;
        const QColor amber = HealthDot::failingAmber;
        const QColor red = HealthDot::downRed;

        QTest::newRow("nothing reported")
            << Scenario([](StationHealth&, FixedClock&) {}) << green << green << green;
        QTest::newRow("all fine") << Scenario([](StationHealth& health, FixedClock&) {
            health.sourceSucceeded(shopA);
            health.printerSucceeded();
            health.soundPlayable();
        }) << green << green << green;
        QTest::newRow("one source failing") << Scenario([](StationHealth& health, FixedClock&) {
            health.sourceSucceeded(shopA);
            health.sourceFailed(shopB, QStringLiteral("No answer"));
        }) << amber << green << green;
        // The health is built with an interval of 30 s: two intervals end at 60 s, and 61 s is
        // just past them, so the light is red instead of amber.
        QTest::newRow("source failing past two intervals")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   health.sourceFailed(shopA, QStringLiteral("No answer"));
                   clock.set(start.addSecs(61));
               })
            << red << green << green;
        QTest::newRow("login refused") << Scenario([](StationHealth& health, FixedClock&) {
            health.sourceLoginRefused(shopA);
        }) << red << green << green;
        QTest::newRow("printer failing") << Scenario([](StationHealth& health, FixedClock&) {
            health.printerFailed(QStringLiteral("Permission denied on the receipts folder"));
        }) << green << amber << green;
        // A ledger failure shows on the printer light and is red at once, where a printer failure
        // starts amber.
        QTest::newRow("ledger not written") << Scenario([](StationHealth& health, FixedClock&) {
            health.ledgerWriteFailed(QStringLiteral("No space left on device"));
        }) << green << red << green;
        QTest::newRow("sound unavailable") << Scenario([](StationHealth& health, FixedClock&) {
            health.soundFailed(QStringLiteral("No audio output device"));
        }) << green << green << red;
    }
    void coloursPerLevel() {
        QFETCH(Scenario, scenario);
        QFETCH(QColor, sources);
        QFETCH(QColor, printer);
        QFETCH(QColor, sound);
        StationHealth health(clock, 30s);
        HealthLights lights(&health);
        lights.resize(lights.sizeHint());
        scenario(health, *clock);
        // The scenario may move the clock after its last report, so the lights are refreshed
        // before their colours are read.
        lights.refresh();
        QCOMPARE(lights.color(HealthLights::Sources), sources);
        QCOMPARE(lights.color(HealthLights::Printer), printer);
        QCOMPARE(lights.color(HealthLights::Sound), sound);

        // What is painted: the rim of each light is white, just inside it its colour.
        const QImage picture = lights.grab().toImage();
        const int centreX = lights.width() / 2;
        const QList<QColor> colours{sources, printer, sound};
        // Walks down one pixel column looking for the expected colours in order; found is the
        // index of the next one wanted. The jump after a match leaves the current disc, otherwise
        // two neighbours of the same colour, such as green and green, could both be matched on one
        // disc. The comparison is exact, so blended edge pixels do not count.
        int found = 0;
        for (int y = 0; y < picture.height(); ++y) {
            // The left edge of the light's disc on this row, a few pixels in from the rim.
            const QColor c = pixelAt(picture, QPoint(centreX - 11, y));
            if (found < colours.size() && c == colours.at(found)) {
                ++found;
                y += 40; // past this light
            }
        }
        QCOMPARE(found, 3);
        QVERIFY(lights.toolTip().contains(
            QStringLiteral("Printer %1")
                .arg(healthLevelName(lights.level(HealthLights::Printer)))));
    }

    // The levels depend on time: a failure turns red without any new report, at the next refresh.
    void levelsFollowTheClock() {
        StationHealth health(clock, 30s);
        HealthLights lights(&health);
        health.printerFailed(QStringLiteral("Printer offline"));
        QCOMPARE(lights.level(HealthLights::Printer), HealthLevel::Failing);
        clock->set(start.addSecs(61));
        // The new time changes nothing by itself. The short interval set next lets a refresh
        // happen within the wait of QTRY_COMPARE.
        QCOMPARE(lights.level(HealthLights::Printer), HealthLevel::Failing);
        lights.setRefreshInterval(20ms);
        QTRY_COMPARE(lights.level(HealthLights::Printer), HealthLevel::Down);
        health.printerSucceeded();
        // No wait here: a report reaches the level before the event loop runs again.
        QCOMPARE(lights.level(HealthLights::Printer), HealthLevel::Fine);
    }

    // A tap opens the panel without blocking the window; a second tap closes it.
    void tapOpensAndClosesThePanel() {
        StationHealth health(clock, 30s);
        QWidget window;
        window.resize(800, 600);
        // The window owns the lights. It is declared after health and so destroyed before it,
        // which keeps the health alive for as long as the lights point to it.
        auto* lights = new HealthLights(&health, &window);
        lights->setGeometry(0, 600 - lights->sizeHint().height(), 80, lights->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(lights, Qt::LeftButton);
        HealthPanel* panel = lights->panel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(!panel->isModal());
        QCOMPARE(panel->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(panel->parentWidget(), &window);
        // Beside the lights, inside the window.
        const QRect inWindow(window.mapFromGlobal(panel->pos()), panel->size());
        // The panel's position was mapped from screen to window coordinates first. The lights are
        // 80 wide at x = 0, so the panel may start at x = 80 or further right.
        QVERIFY(inWindow.left() >= lights->width());
        QVERIFY(window.rect().contains(inWindow));

        QTest::mouseClick(lights, Qt::LeftButton);
        // panel() turns null once the panel has closed, which may come after the click returns.
        QTRY_VERIFY(!lights->panel());
    }
};

QTEST_MAIN(TestHealthLights)
#include "test_health_lights.moc"
