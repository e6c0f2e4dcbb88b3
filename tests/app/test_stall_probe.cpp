// The bench's probe: its start-up end point ("usable") is the frame that shows the usable view,
// never a frame that was under way when the view was put in place.
#include "app/stall_probe.h"
#include "support/stdout_capture.h"

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace {
// Says on standard error when it is first painted, beside the probe's lines.
class ToldLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!m_told) {
            std::fprintf(stderr, "label painted\n");
            std::fflush(stderr);
            m_told = true;
        }
        QLabel::paintEvent(event);
    }

private:
    bool m_told = false;
};
} // namespace

class TestStallProbe : public QObject {
    Q_OBJECT

private slots:
    void usableComesAfterThePaintOfTheUsableView() {
        qputenv("ORVAK_STALL_PROBE", "1");
        StdoutCapture errors(2);
        QVERIFY(StallProbe::installIfRequested());
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(errors.bytes().contains("orvak-probe first-frame"));

        // A paint pass begins; the usable view is put in place and marked before that pass's
        // frame is reported. That frame is not the usable one: the view is drawn in the next.
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &request);
        auto* view = new ToldLabel(QStringLiteral("Orders"), &window);
        view->show();
        StallProbe::markUsableView();

        QTRY_VERIFY(errors.bytes().contains("orvak-probe usable"));
        const QByteArray told = errors.bytes();
        const qsizetype painted = told.indexOf("label painted");
        QVERIFY2(painted >= 0, told.constData());
        QVERIFY2(painted < told.indexOf("orvak-probe usable"), told.constData());
        QCOMPARE(told.count("orvak-probe usable"), 1);
    }
};

QTEST_MAIN(TestStallProbe)
#include "test_stall_probe.moc"
