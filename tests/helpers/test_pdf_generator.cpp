/*
 * Checks the receipt in two stages: the PDF that buildReceiptPdf lays out, and the jobs
 * generatePDF sends to a printer. The helpers make an order from base values plus a few changes,
 * work out in points where each block should stand, and find text runs, words and filled bars in
 * the PDF that was read back. Layout tests compare the computed places with the found ones.
 * Printing tests create a TestDataDir, put settings or station files in place where needed, then
 * await generatePDF with a FakePrintingService and look at its recorded jobs.
 */
#include "common/errors.h"
#include "helpers/pdf_generator.h"
#include "models/order_model.h"
#include "services/receipt_sender.h"
#include "services/setting_service.h"
#include "services/station_setting_service.h"
#include "support/await.h"
#include "support/fake_printing_service.h"
#include "support/pdf_reader.h"
#include "support/test_data_dir.h"

#include <QCryptographicHash>
#include <QtTest>
#include <functional>

namespace {

// The fixed geometry of the receipt, in points from the top-left corner of the paper.
constexpr double contentLeft = 56.69 + 16;
constexpr double contentTop = 56.69 + 16;
// The content area is 598 points high, from 72.69 down to 670.69. The page-break test requires
// text and bars to end above this limit.
constexpr double contentBottom = contentTop + 598;
constexpr double contentWidth = 449.89;
constexpr double gap = 10;
// Helvetica and Helvetica-Bold: ascent 718, descent -207 per 1000.
double lineHeight(double size) {
    // 0.718 above the baseline plus 0.207 below it gives 0.925 of the font size, so a line of 18
    // points is 16.65 high with no extra leading.
    return 0.925 * size;
}
double ascent(double size) {
    // Expected places are computed as line tops, while a text run reports its baseline; adding the
    // ascent converts one to the other. At 18 points that is 12.924.
    return 0.718 * size;
}

// Filled bars are told apart by exact colour: black for the rules between blocks, grey for the
// underlines of item lines. Red is the colour of the summary text.
const QColor black(0, 0, 0);
const QColor red(244, 67, 54);
const QColor grey(158, 158, 158);

// The three items cover a quantity with a price, a quantity alone, and neither. The address has
// three parts, so with the name line the customer block is 4 lines, the count many tests pass to
// firstItemTop. The digest rows further down also depend on these exact values.
nlohmann::ordered_json baseOrder() {
    return {{"order_id", "1042"},
            {"customer_name", "Jane Smith"},
            {"customer_tel", "07700 900123"},
            {"items", "3x Fish - 4.50<br>2x Chips<br>Free drink"},
            {"order_status", "processing"},
            {"delivery_collection", "Delivery"},
            {"order_total", "12"},
            {"payment_method", "card"},
            {"discount_value", "0.00"},
            {"order_time", "2024-12-14 19:05:00"},
            {"order_for_time", "2024-12-14 19:45:00"},
            {"delAdd", "Flat 3<br>12 High Street<br>Townsville"}};
}

// The base order with some values replaced; a null value removes the key.
OrderPtr makeOrder(const nlohmann::ordered_json& changes = nlohmann::ordered_json::object()) {
    // The base object is built afresh for each call, so changes made for one order can't leak into
    // the next.
    nlohmann::ordered_json json = baseOrder();
    for (const auto& [key, value] : changes.items()) {
        // Null removes the key, while an empty string stays as a present but empty value. The
        // tests rely on this difference to tell a missing value from a blank one. Erasing a key
        // that isn't there does nothing.
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
    }
    return OrderModel::fromJson(json, QStringLiteral("https://shop.example"));
}

// The defaults are the 18-point, 400-point-wide, not underlined receipt that the position formulas
// in this file assume. Other fields of PrinterSetting keep their own defaults.
PrinterSetting settings(double fontSize = 18, double pageWidth = 400, bool underline = false) {
    PrinterSetting setting;
    setting.fontSize = fontSize;
    setting.pageWidth = pageWidth;
    setting.showUnderLine = underline;
    return setting;
}

// Matches part of a run and keeps the order of the content, so first() on the result is the
// earliest match. An empty list is possible, and callers that use first() need a match to exist.
QList<PdfTextRun> runsWith(const PdfContent& content, const QString& text) {
    QList<PdfTextRun> runs;
    for (const PdfTextRun& run : content.texts) {
        if (run.text.contains(text))
            runs.append(run);
    }
    return runs;
}

// The one run whose text is exactly `text`.
PdfTextRun runOf(const PdfContent& content, const QString& text) {
    QList<PdfTextRun> runs;
    for (const PdfTextRun& run : content.texts) {
        if (run.text == text)
            runs.append(run);
    }
    if (runs.size() != 1)
        throw std::runtime_error(
            QStringLiteral("%1 runs of \"%2\"").arg(runs.size()).arg(text).toStdString());
    return runs.first();
}

QList<PdfFilledRect> rectsOf(const PdfContent& content, const QColor& colour) {
    QList<PdfFilledRect> rects;
    for (const PdfFilledRect& rect : content.rects) {
        if (rect.colour == colour)
            rects.append(rect);
    }
    return rects;
}

// The last word (the lowest on the page, on the last page) with exactly that text.
PdfWord wordOf(const QList<PdfWord>& words, const QString& text) {
    // The search runs from the back because a text can occur higher up as well. When nothing
    // matches it throws, which the note test uses to prove that a word is absent.
    for (auto word = words.crbegin(); word != words.crend(); ++word) {
        if (word->text == text)
            return *word;
    }
    throw std::runtime_error(QStringLiteral("no word \"%1\"").arg(text).toStdString());
}

bool near(double actual, double expected, double tolerance = 0.02) {
    // The limit itself still counts as near. A NaN on either side makes the comparison false, so
    // it fails the check.
    return qAbs(actual - expected) <= tolerance;
}

// Reports the expression and both numbers to three decimals on failure. The arguments appear twice
// in the expansion, so they must have no side effects, and they must be floating-point for the 'f'
// format. Like QVERIFY2 it returns from the calling function, so it belongs in functions returning
// void.
#define QCOMPARE_NEAR(actual, expected, tolerance)                                                 \
    QVERIFY2(near((actual), (expected), (tolerance)),                                              \
             qPrintable(QStringLiteral("%1 is %2, expected %3")                                    \
                            .arg(#actual)                                                          \
                            .arg(actual, 0, 'f', 3)                                                \
                            .arg(expected, 0, 'f', 3)))

// Where the first item line starts, for a customer block of `customerLines` lines and a note
// block of `noteLines` lines (0 for none).
double firstItemTop(int customerLines, int noteLines) {
    // Adds up the blocks above the items: three header lines, then the customer lines, each block
    // followed by a gap, a 1-point rule and a gap. For 4 customer lines and no note: 72.69 + 10 +
    // 49.95 + 21 + 66.6 + 21 = 241.24. These lines are set at 18 points whatever the item font
    // size is.
    double top = contentTop + gap + 3 * lineHeight(18) + gap + 1 + gap +
                 customerLines * lineHeight(18) + gap + 1 + gap;
    // A note brings its own lines and one gap but no rule, so one line of note moves the items
    // down by 26.65 points. Without a note there is no gap either.
    if (noteLines > 0)
        top += noteLines * lineHeight(18) + gap;
    return top;
}

// Roll paper: 4 mm margins, the column the roll less its margins.
constexpr double rollMargin = 11.34;

// The texts of every word, sorted: the same blocks and texts whatever the paper and wrapping.
QStringList sortedWordTexts(const QByteArray& pdf) {
    QStringList texts;
    for (const PdfWord& word : pdfWords(pdf))
        texts.append(word.text);
    // Wrapping can change the order in which words are read from the page, so the order is
    // dropped. Repeated words stay in the list, so a text printed twice or left out still shows.
    texts.sort();
    return texts;
}

// Has a note, a discount and a price on each of the three items, so the optional parts of the
// receipt appear together.
OrderPtr fullOrder() {
    return makeOrder({{"order_note", "Please ring twice, the flat is at the back."},
                      {"discount_value", "2.50"},
                      {"items", "3x Fish - 4.50<br>2x Chips - 3.00<br>1x Cola - 1.20"}});
}

// The same three changes as fullOrder, as JSON text for a data row. The digest of the "note and
// discount" receipt was taken from these values, so editing them breaks that row.
const char* const fullChanges =
    R"({"order_note":"Please ring twice, the flat is at the back.","discount_value":)"
    R"("2.50","items":"3x Fish - 4.50<br>2x Chips - 3.00<br>1x Cola - 1.20"})";
const char* const station80 = R"({"receiptPaper":"80 mm roll"})";
const char* const station58 = R"({"receiptPaper":"58 mm roll"})";

} // namespace

// Layout tests come first and call buildReceiptPdf directly; the tests of generatePDF follow, with
// the station paper test placed among the roll layouts. Unless a test passes a ReceiptPaper, the
// layout under test is A4.
class TestPdfGenerator : public QObject {
    Q_OBJECT

private slots:
    void headerCustomerAndRulesInPlace() {
        const QByteArray pdf = buildReceiptPdf(*makeOrder(), settings());
        const PdfContent content = readPdfContent(pdf);
        QCOMPARE(content.pageCount, 1);

        const QStringList lines = pdfLines(pdf, 1);
        QCOMPARE(lines.mid(0, 7), (QStringList{"Sat 14th Dec, Delivery", "Placed : 7:05 PM",
                                               "Due : 7:45 PM", "Jane Smith - 07700 900123",
                                               "Flat 3", "12 High Street", "Townsville"}));

        const QStringList header{"Sat 14th Dec, Delivery", "Placed : 7:05 PM", "Due : 7:45 PM"};
        for (int i = 0; i < header.size(); ++i) {
            const PdfTextRun run = runOf(content, header[i]);
            QCOMPARE(run.font, QStringLiteral("Helvetica-Bold"));
            QCOMPARE(run.size, 18.0);
            QCOMPARE(run.colour, black);
            QCOMPARE_NEAR(run.x, contentLeft, 0.01);
            // Header lines follow each other without leading: the first baseline is 72.69 + 10 +
            // 12.924 = 95.614, the second 16.65 lower at 112.264.
            QCOMPARE_NEAR(run.baseline, contentTop + gap + ascent(18) + i * lineHeight(18), 0.01);
        }
        const double customerTop = contentTop + gap + 3 * lineHeight(18) + gap + 1 + gap;
        const QStringList customer{"Jane Smith - 07700 900123", "Flat 3", "12 High Street",
                                   "Townsville"};
        for (int i = 0; i < customer.size(); ++i) {
            const PdfTextRun run = runOf(content, customer[i]);
            QCOMPARE(run.font, QStringLiteral("Helvetica"));
            QCOMPARE(run.size, 18.0);
            QCOMPARE(run.colour, black);
            QCOMPARE_NEAR(run.baseline, customerTop + ascent(18) + i * lineHeight(18), 0.01);
        }

        // Three black rules, the content width long and 1 point high.
        const QList<PdfFilledRect> rules = rectsOf(content, black);
        QCOMPARE(rules.size(), 3);
        // The rules are expected at 142.64, 230.24 and 301.19. Each one stands a gap below its
        // block, and the next block starts a gap below the rule.
        const double firstRule = contentTop + gap + 3 * lineHeight(18) + gap;
        const double secondRule = customerTop + 4 * lineHeight(18) + gap;
        const double thirdRule = firstItemTop(4, 0) + 3 * lineHeight(18) + gap;
        const QList<double> tops{firstRule, secondRule, thirdRule};
        // Pairing by index needs the rules to come out of the content from top to bottom, the
        // order in which tops lists them.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE_NEAR(rules[i].rect.left(), contentLeft, 0.01);
            QCOMPARE_NEAR(rules[i].rect.top(), tops[i], 0.01);
            QCOMPARE_NEAR(rules[i].rect.width(), contentWidth, 0.01);
            QCOMPARE_NEAR(rules[i].rect.height(), 1.0, 0.001);
        }
    }

    void customerLine_data() {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<int>("blockLines");

        QTest::newRow("empty address: name line and one empty line")
            << R"({"delAdd": ""})"
            << "Jane Smith - 07700 900123" << 2;
        // Splitting at "<br>" gives "1 High St", an empty line and "Town"; with the name line that
        // makes 4.
        QTest::newRow("two breaks in a row keep the empty middle line")
            << R"({"delAdd": "1 High St<br><br>Town"})"
            << "Jane Smith - 07700 900123" << 4;
        // With only a name or only a number the " - " between them goes too. The block keeps its 4
        // lines.
        QTest::newRow("no telephone") << R"({"customer_tel": null})"
                                      << "Jane Smith" << 4;
        QTest::newRow("no name") << R"({"customer_name": null})"
                                 << "07700 900123" << 4;
        QTest::newRow("long address line wraps")
            << R"({"delAdd": "The Old Rectory, Long Lane, Upper Slaughter near Cheltenham, Gloucestershire"})"
            << "Jane Smith - 07700 900123" << 3;
    }

    void customerLine() {
        QFETCH(QString, changes);
        QFETCH(QString, firstLine);
        QFETCH(int, blockLines);
        const QByteArray pdf = buildReceiptPdf(
            *makeOrder(nlohmann::ordered_json::parse(changes.toStdString())), settings());
        const PdfContent content = readPdfContent(pdf);
        // Index 3 is the first line after the three header lines.
        QCOMPARE(pdfLines(pdf, 1).at(3), firstLine);
        // The item lines start below a customer block of exactly that many lines.
        QCOMPARE_NEAR(runsWith(content, QStringLiteral("Fish")).first().baseline,
                      firstItemTop(blockLines, 0) + ascent(18), 0.01);
        // Wrapped lines must stay inside the content width, which ends at 72.69 + 449.89 = 522.58.
        // Half a point is allowed for the measured word boxes.
        for (const PdfWord& word : pdfWords(pdf))
            QVERIFY2(word.box.right() <= contentLeft + contentWidth + 0.5, qPrintable(word.text));
    }

    void note_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");

        const QString longNote = QStringLiteral(
            "First please ring the bell twice because the front door is at the back of the "
            "building. Second the gate code is 4321 and the gate closes slowly so wait for it. "
            "Third leave the bag with the neighbour at number five if nobody answers the door. "
            "Fourth no onions in anything at all please. FifthLine is never printed.");
        QTest::newRow("absent") << QString() << 0 << QStringList() << QStringList();
        // An empty note counts as no note, but the spaces in the next row still take up one line.
        QTest::newRow("empty") << QString("") << 0 << QStringList() << QStringList();
        QTest::newRow("spaces only") << QString("     ") << 1 << QStringList() << QStringList();
        QTest::newRow("short") << QString("Ring twice") << 1 << QStringList{"Ring", "twice"}
                               << QStringList();
        // The note is cut after two lines. Its later sentences start with distinct words, so
        // finding "Third" or "FifthLine" would show that too much was printed.
        QTest::newRow("five lines long: two printed")
            << longNote << 2 << QStringList{"First", "please"}
            << QStringList{"Third", "Fourth", "FifthLine"};
    }

    void note() {
        QFETCH(QString, note);
        QFETCH(int, lines);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        // The row is recognised by its tag, because a null QString and an empty one both become
        // the same empty std::string below.
        const bool absent = QByteArray(QTest::currentDataTag()) == "absent";
        nlohmann::ordered_json changes = {{"order_note", nullptr}};
        if (!absent)
            changes["order_note"] = note.toStdString();
        const QByteArray pdf = buildReceiptPdf(*makeOrder(changes), settings());
        const PdfContent content = readPdfContent(pdf);

        // The note sits between the second rule and the items, followed by its own gap.
        QCOMPARE_NEAR(runsWith(content, QStringLiteral("Fish")).first().baseline,
                      firstItemTop(4, lines) + ascent(18), 0.01);
        int noteRuns = 0;
        for (const PdfTextRun& run : content.texts) {
            const double top = run.baseline - ascent(run.size);
            // Selects runs by their top edge. For one line the window is 241.23 to 257.89 and
            // holds the line at 241.24. For no lines the upper bound, 231.24, lies below the lower
            // one, so nothing matches and the position of "Fish" is what proves that no space was
            // used.
            if (top > firstItemTop(4, 0) - 0.01 && top < firstItemTop(4, lines) - gap) {
                ++noteRuns;
                QCOMPARE(run.font, QStringLiteral("Helvetica"));
                QCOMPARE(run.size, 18.0);
            }
        }
        QCOMPARE(noteRuns, lines);
        const QList<PdfWord> words = pdfWords(pdf);
        for (const QString& word : shown) {
            const PdfWord found = wordOf(words, word);
            QVERIFY(found.box.right() <= contentLeft + contentWidth + 0.5);
        }
        // wordOf throws when the word is missing, so here the exception is the wanted result.
        for (const QString& word : notShown) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, wordOf(words, word));
        }
    }

    void itemLines_data() {
        QTest::addColumn<double>("pageWidth");
        QTest::addColumn<double>("lineWidth");

        QTest::newRow("200") << 200.0 << 200.0;
        QTest::newRow("400") << 400.0 << 400.0;
        // The line can't be wider than the column: 600 is cut to 449.89, which puts the right edge
        // at 522.58. At 200 the edge is 272.69.
        QTest::newRow("600 is reduced to the content width") << 600.0 << contentWidth;
    }

    void itemLines() {
        QFETCH(double, pageWidth);
        QFETCH(double, lineWidth);
        const QByteArray pdf = buildReceiptPdf(
            *makeOrder({{"discount_value", "2.5"}, {"items", "3x Fish - 4.50<br>2x Chips<br>"}}),
            settings(18, pageWidth));
        // The items text ends in "<br>", which adds a third item with no text. It still takes up a
        // line.
        const QList<PdfWord> words = pdfWords(pdf);

        // "3 x", a space and the name on the left; "£4.50" ends at the line's right end.
        QCOMPARE(pdfLines(pdf, 1).at(7), QStringLiteral("3 x Fish £4.50"));
        QCOMPARE_NEAR(wordOf(words, "3").box.left(), contentLeft, 0.5);
        QCOMPARE_NEAR(wordOf(words, QStringLiteral("£4.50")).box.right(), contentLeft + lineWidth,
                      0.5);
        // The summary amounts end there too.
        QCOMPARE_NEAR(wordOf(words, QStringLiteral("£2.5")).box.right(), contentLeft + lineWidth,
                      0.5);
        QCOMPARE_NEAR(wordOf(words, QStringLiteral("£12.0")).box.right(), contentLeft + lineWidth,
                      0.5);

        const PdfContent content = readPdfContent(pdf);
        // The raw run holds two spaces between "x" and the name, while pdfLines shows one. Use the
        // raw form with runOf.
        const PdfTextRun fish = runOf(content, QStringLiteral("3 x  Fish"));
        QCOMPARE(fish.font, QStringLiteral("Helvetica"));
        QCOMPARE(fish.colour, black);
        QCOMPARE(runOf(content, QStringLiteral("£4.50")).baseline, fish.baseline);
        // Without a price: nothing on the right. The last, empty item is six spaces.
        QCOMPARE(runsWith(content, QStringLiteral("Chips")).size(), 1);
        // Six spaces are the five of an absent quantity and the one before the name, here with an
        // empty name. The line sits two line heights below "Fish", so it was laid out and not
        // skipped.
        const PdfTextRun blank = runOf(content, QStringLiteral("      "));
        QCOMPARE_NEAR(blank.baseline, fish.baseline + 2 * lineHeight(18), 0.01);
    }

    void itemWithoutQuantity() {
        const QByteArray pdf =
            buildReceiptPdf(*makeOrder({{"items", "Free drink<br>Chips - 2.00"}}), settings());
        const PdfContent content = readPdfContent(pdf);
        // Five spaces for the quantity and one before the name.
        runOf(content, QStringLiteral("      Free drink"));
        runOf(content, QStringLiteral("      Chips"));
        const QList<PdfWord> words = pdfWords(pdf);
        // A Helvetica space is 0.278 of the font size wide, so six of them at 18 points move the
        // name 30.02 points to the right.
        QCOMPARE_NEAR(wordOf(words, "Free").box.left(), contentLeft + 6 * 0.278 * 18, 0.5);
        QCOMPARE_NEAR(wordOf(words, QStringLiteral("£2.00")).box.right(), contentLeft + 400, 0.5);
    }

    void priceRunsOnWhenTheLineIsTooNarrow() {
        const QByteArray pdf = buildReceiptPdf(
            *makeOrder({{"items", "1x Extra Large Family Feast - 24.99"}}), settings(18, 150));
        // Not wrapped, no gap: the price follows the name and runs past the 150-point line.
        const QStringList lines = pdfLines(pdf, 1);
        QVERIFY2(lines.contains(QStringLiteral("1 x Extra Large Family Feast£24.99")),
                 qPrintable(lines.join(QLatin1Char('|'))));
        // Name and price touch, so the reader sees them as one word. On roll paper the name wraps
        // instead; another test covers that.
        const PdfWord price = wordOf(pdfWords(pdf), QStringLiteral("Feast£24.99"));
        QVERIFY(price.box.right() > contentLeft + 150);
    }

    void underlines_data() {
        QTest::addColumn<bool>("underline");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("pageWidth");
        QTest::newRow("off") << false << 18.0 << 400.0;
        QTest::newRow("on") << true << 18.0 << 400.0;
        QTest::newRow("on, 24 points, 600 wide") << true << 24.0 << 600.0;
    }

    void underlines() {
        QFETCH(bool, underline);
        QFETCH(double, fontSize);
        QFETCH(double, pageWidth);
        // Underlines follow the line width after it has been limited: 600 becomes 449.89.
        const double width = qMin(pageWidth, contentWidth);
        const QByteArray pdf =
            buildReceiptPdf(*makeOrder({{"items", "3x Fish - 4.50<br>2x Chips<br>Free drink<br>"
                                                  "Chips - 2.00<br>-1x Sauce - 0.50"}}),
                            settings(fontSize, pageWidth, underline));
        const PdfContent content = readPdfContent(pdf);
        const QList<PdfFilledRect> bars = rectsOf(content, grey);
        // Five items give two bars, under "3x Fish - 4.50" and "Chips - 2.00". The "-1x Sauce -
        // 0.50" line is expected to get none, although it ends in a price.
        QCOMPARE(bars.size(), underline ? 2 : 0);
        if (!underline)
            return;

        // Directly below each priced line, as long as the line; the next line starts below it.
        const double fishTop = firstItemTop(4, 0);
        // Down to "Chips - 2.00" come the Fish line, its 1-point bar and two lines without bars.
        // At 18 points that is 241.24 + 16.65 + 1 + 33.3 = 292.19. The start stays at 241.24 for
        // 24 points too, as the blocks above don't follow the item size.
        const double chipsTop = fishTop + lineHeight(fontSize) + 1 + 2 * lineHeight(fontSize);
        const QList<double> barTops{fishTop + lineHeight(fontSize),
                                    chipsTop + lineHeight(fontSize)};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE_NEAR(bars[i].rect.left(), contentLeft, 0.01);
            QCOMPARE_NEAR(bars[i].rect.top(), barTops[i], 0.01);
            QCOMPARE_NEAR(bars[i].rect.width(), width, 0.01);
            QCOMPARE_NEAR(bars[i].rect.height(), 1.0, 0.001);
        }
        QCOMPARE_NEAR(runOf(content, QStringLiteral("2 x  Chips")).baseline,
                      fishTop + lineHeight(fontSize) + 1 + ascent(fontSize), 0.01);

        // On paper: grey under the first priced line, nothing under "Chips" without a price.
        const QImage page = renderPdfPage(pdf, 1, 144);
        // The page is rendered at 144 dpi, two pixels for each point, so coordinates are doubled.
        const auto pixel = [&page](double x, double y) {
            return QColor(page.pixel(qRound(x * 2), qRound(y * 2)));
        };
        // Half a point below the bar's top is its middle, where rendering at the edges matters
        // least. Equal red and blue confirm a neutral grey.
        const QColor under = pixel(contentLeft + width / 2, barTops[0] + 0.5);
        QVERIFY2(qAbs(under.red() - 158) < 20 && under.red() == under.blue(),
                 qPrintable(under.name()));
        // The line without a price ends at fishTop + 2 * lineHeight + 1. Another half point down
        // is where the middle of a bar would be, and the paper must be white there.
        QCOMPARE(pixel(contentLeft + width / 2, fishTop + 2 * lineHeight(fontSize) + 1.5),
                 QColor(Qt::white));
        // The row without underlines has returned by now, so skipping 24 points leaves one row
        // that saves under this name.
        if (!qFuzzyCompare(fontSize, 24.0))
            saveReviewPages(pdf, QStringLiteral("receipt-underlined"));
    }

    void summary_data() {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("no discount, card")
            << "0.00"
            << "12"
            << "card" << QStringList{"Delivery", "Total Paid : £12.0"};
        // Payment is compared without regard to case or outer spaces, so "  CASH " selects "Total
        // to pay". Amounts are shortened as well: "8.50" prints as £8.5.
        QTest::newRow("discount 2.5, cash in capitals with spaces")
            << "2.5"
            << "8.50"
            << "  CASH " << QStringList{"Delivery", "Discount: £2.5", "Total to pay : £8.5"};
        QTest::newRow("negative discount is not shown")
            << "-1"
            << "7.25"
            << "Cash" << QStringList{"Delivery", "Total to pay : £7.25"};
        // The whole text must be "cash". A text that merely begins with it selects "Total Paid".
        QTest::newRow("cash on delivery is not cash")
            << "0"
            << "10.10"
            << "cash on delivery" << QStringList{"Delivery", "Total Paid : £10.1"};
    }

    void summary() {
        QFETCH(QString, discount);
        QFETCH(QString, total);
        QFETCH(QString, payment);
        QFETCH(QStringList, lines);
        const QByteArray pdf =
            buildReceiptPdf(*makeOrder({{"discount_value", discount.toStdString()},
                                        {"order_total", total.toStdString()},
                                        {"payment_method", payment.toStdString()}}),
                            settings(18, 300));
        // Ten lines come before the summary: three of header, four of customer and three of items.
        QCOMPARE(pdfLines(pdf, 1).mid(10), lines);

        // Bold red 18 points, right after the closing rule's gap, amounts ending at 300.
        const PdfContent content = readPdfContent(pdf);
        // The closing rule is at 301.19, so the summary starts at 312.19. The last item's
        // baseline, 287.464, is above that and is not picked up by the loop below.
        const double summaryTop = firstItemTop(4, 0) + 3 * lineHeight(18) + gap + 1 + gap;
        QList<PdfTextRun> summaryRuns;
        for (const PdfTextRun& run : content.texts) {
            if (run.baseline > summaryTop)
                summaryRuns.append(run);
        }
        // "Delivery" is one run; each further line has a run for its label and one for its amount.
        // Two lines give 3 runs and three lines give 5.
        QCOMPARE(summaryRuns.size(), 1 + 2 * (lines.size() - 1));
        for (const PdfTextRun& run : summaryRuns) {
            QCOMPARE(run.font, QStringLiteral("Helvetica-Bold"));
            QCOMPARE(run.size, 18.0);
            QCOMPARE(run.colour, red);
        }
        QCOMPARE_NEAR(summaryRuns.first().baseline, summaryTop + ascent(18), 0.01);
        QCOMPARE_NEAR(summaryRuns.last().baseline,
                      summaryTop + ascent(18) + (lines.size() - 1) * lineHeight(18), 0.01);
        const QList<PdfWord> words = pdfWords(pdf);
        // Takes the part after the last space, such as "£12.0" from "Total Paid : £12.0".
        const QString amount = lines.last().section(QLatin1Char(' '), -1);
        QCOMPARE_NEAR(wordOf(words, amount).box.right(), contentLeft + 300, 0.5);
    }

    void fontSizes() {
        const QByteArray pdf = buildReceiptPdf(
            *makeOrder({{"order_note", "Ring twice"}, {"discount_value", "1"}}), settings(30));
        const PdfContent content = readPdfContent(pdf);
        for (const PdfTextRun& run : content.texts) {
            // Names are matched by part because their runs begin with a quantity or spaces. The
            // price is matched whole, so the discount and total amounts stay on the 18-point side.
            const bool item = run.text.contains(QLatin1String("Fish")) ||
                              run.text.contains(QLatin1String("Chips")) ||
                              run.text.contains(QLatin1String("Free drink")) ||
                              run.text == QStringLiteral("£4.50");
            QCOMPARE(run.size, item ? 30.0 : 18.0);
        }
        // Poppler agrees: the item words are 30/18 times as tall as the others.
        const QList<PdfWord> words = pdfWords(pdf);
        const double itemHeight = wordOf(words, "Fish").box.height();
        for (const char* other : {"Placed", "Smith", "Ring", "Discount:"})
            QCOMPARE_NEAR(itemHeight / wordOf(words, other).box.height(), 30.0 / 18.0, 0.01);
        // Item lines are also spaced by their own size: 0.925 * 30 = 27.75 points from one
        // baseline to the next.
        QCOMPARE_NEAR(runsWith(content, QStringLiteral("Chips")).first().baseline -
                          runsWith(content, QStringLiteral("Fish")).first().baseline,
                      lineHeight(30), 0.01);
    }

    void longOrderContinuesOnTheNextPage() {
        QStringList items;
        // At 18 points with underlines an item takes 17.65 points. Forty need 706, but below the
        // header, customer and one-line note there are only 402.8 left on the first page.
        for (int i = 1; i <= 40; ++i)
            items.append(QStringLiteral("1x Dish %1 - %2.00").arg(i).arg(i));
        const QByteArray pdf =
            buildReceiptPdf(*makeOrder({{"items", items.join(QStringLiteral("<br>")).toStdString()},
                                        {"order_note", "Leave at the door"}}),
                            settings(18, 400, true));
        const PdfContent content = readPdfContent(pdf);
        QCOMPARE(content.pageCount, 2);

        // Every item once, in order, across the pages; nothing below the content's end.
        int next = 1;
        int lastPage = 1;
        double lastBaseline = 0;
        for (const PdfTextRun& run : content.texts) {
            // 0.207 of the size is the descent, so this is the lower edge of the line and not just
            // its baseline.
            const double bottom = run.baseline + 0.207 * run.size;
            QVERIFY2(bottom <= contentBottom + 0.01, qPrintable(run.text));
            QVERIFY(run.baseline - ascent(run.size) >= contentTop - 0.01);
            if (!run.text.startsWith(QLatin1String("1 x  Dish ")))
                continue;
            QCOMPARE(run.text, QStringLiteral("1 x  Dish %1").arg(next));
            // The baseline starts again near the top on a new page, so it has to grow only while
            // the page stays the same.
            QVERIFY(run.page > lastPage || run.baseline > lastBaseline);
            lastPage = run.page;
            lastBaseline = run.baseline;
            ++next;
        }
        // The counter ends one past the last item, so 41 means that dishes 1 to 40 were all seen
        // in order.
        QCOMPARE(next, 41);
        for (const PdfFilledRect& rect : content.rects)
            QVERIFY(rect.rect.bottom() <= contentBottom + 0.01);
        QCOMPARE(rectsOf(content, grey).size(), 40);

        // The second page holds the rest of the items, the closing rule and the summary; it
        // starts at the top of the content like the first.
        const PdfTextRun total = runOf(content, QStringLiteral("Total Paid :"));
        QCOMPARE(total.page, 2);
        // The header also contains "Delivery", but inside a longer run. The exact match in runOf
        // finds only the summary line.
        QCOMPARE(runOf(content, QStringLiteral("Delivery")).page, 2);
        // Starts at the lowest possible value, so the smallest line top on page 2 replaces it. The
        // expected result, 72.69, means no gap is added at the top of the new page.
        double firstOnPage2 = contentBottom;
        for (const PdfTextRun& run : content.texts) {
            if (run.page == 2)
                firstOnPage2 = qMin(firstOnPage2, run.baseline - ascent(run.size));
        }
        QCOMPARE_NEAR(firstOnPage2, contentTop, 0.01);
        QCOMPARE(pdfLines(pdf, 2).last(), QStringLiteral("Total Paid : £12.0"));
        saveReviewPages(pdf, QStringLiteral("receipt-long"));
    }

    void blockTallerThanAPageIsSplitBetweenLines() {
        QStringList address;
        // 45 lines of 16.65 points are 749.25 points, more than the 598 a page can hold, so the
        // block can't be kept together by moving it to the next page.
        for (int i = 1; i <= 45; ++i)
            address.append(QStringLiteral("Line %1").arg(i));
        const QByteArray pdf = buildReceiptPdf(
            *makeOrder({{"delAdd", address.join(QStringLiteral("<br>")).toStdString()}}),
            settings());
        const PdfContent content = readPdfContent(pdf);
        QCOMPARE(content.pageCount, 2);
        // runOf throws for a line that is lost or repeated at the break, so the calls need no
        // comparison of their own.
        for (int i = 1; i <= 45; ++i)
            runOf(content, QStringLiteral("Line %1").arg(i));
        QCOMPARE(runOf(content, QStringLiteral("Line 1")).page, 1);
        QCOMPARE(runOf(content, QStringLiteral("Line 45")).page, 2);
        QCOMPARE(runOf(content, QStringLiteral("Total Paid :")).page, 2);
    }

    void textOutsideTheFontEncoding() {
        const QByteArray pdf =
            buildReceiptPdf(*makeOrder({{"customer_name", "Zoë Łukasz ☕ 山"},
                                        {"delAdd", "Ōsaka Dvořák<br>“Crème” Café – £5 off"},
                                        {"items", "1x Jalapeño ﬁsh ő - 4.50"}}),
                            settings());
        // Printable as they are: "ë", "é", "á", curly quotes, the dash and "£". Accents of other
        // letters are dropped; what has no Latin form is "?".
        const QStringList lines = pdfLines(pdf, 1);
        // Each character without a Latin form becomes its own "?", so the cup and the ideograph
        // give two.
        QCOMPARE(lines.at(3), QStringLiteral("Zoë Lukasz ? ? - 07700 900123"));
        QCOMPARE(lines.at(4), QStringLiteral("Osaka Dvorák"));
        QCOMPARE(lines.at(5), QStringLiteral("“Crème” Café – £5 off"));
        QCOMPARE(lines.at(6), QStringLiteral("1 x Jalapeño fish o £4.50"));
    }

    void fontsAreStandardAndNotEmbedded() {
        const QString fonts =
            runPdfTool(QStringLiteral("pdffonts"), {}, buildReceiptPdf(*makeOrder(), settings()));
        // The first two lines of the pdffonts output are the column titles and the dashes below
        // them.
        const QStringList lines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QCOMPARE(lines.size(), 2);
        QStringList names;
        for (const QString& line : lines) {
            // The font type "Type 1" contains a space and splits into two columns, which puts the
            // encoding at index 3 and the embedded flag at index 4.
            const QStringList columns = line.simplified().split(QLatin1Char(' '));
            names.append(columns.at(0));
            QCOMPARE(columns.at(1), QStringLiteral("Type"));
            QCOMPARE(columns.at(3), QStringLiteral("WinAnsi"));
            QCOMPARE(columns.at(4), QStringLiteral("no")); // embedded
        }
        names.sort();
        QCOMPARE(names, (QStringList{"Helvetica", "Helvetica-Bold"}));
    }

    void pageIsA4WithAWhiteFrame() {
        const QByteArray pdf = buildReceiptPdf(*makeOrder(), settings());
        const QString info = runPdfTool(QStringLiteral("pdfinfo"), {}, pdf);
        QVERIFY2(info.contains(QLatin1String("595.28 x 841.89 pts (A4)")), qPrintable(info));
        // Saved for looking at by eye; the checks of this test are on the pdfinfo text above.
        saveReviewPages(pdf, QStringLiteral("receipt-short"));
        const QByteArray withNote = buildReceiptPdf(
            *makeOrder({{"order_note", "Please ring twice, the flat is at the back of the "
                                       "building past the bins."},
                        {"discount_value", "2.50"},
                        {"payment_method", "cash"}}),
            settings(18, 400, true));
        saveReviewPages(withNote, QStringLiteral("receipt-note-discount"));
    }

    void rollLayouts_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("paperWidth");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<QString>("review");
        // The paper travels through the table as an int and is cast back to ReceiptPaper in the
        // test.
        QTest::newRow("80 mm, font 12")
            << int(ReceiptPaper::Roll80) << 226.8 << 12.0 << QStringLiteral("receipt-80mm");
        QTest::newRow("58 mm, font 9")
            << int(ReceiptPaper::Roll58) << 164.4 << 9.0 << QStringLiteral("receipt-58mm");
        // Items are larger here than the text around them. No review name is given, so no pages
        // are saved for this row.
        QTest::newRow("80 mm, font 18") << int(ReceiptPaper::Roll80) << 226.8 << 18.0 << QString();
    }
    void rollLayouts() {
        QFETCH(int, paper);
        QFETCH(double, paperWidth);
        QFETCH(double, fontSize);
        QFETCH(QString, review);
        const QByteArray pdf =
            buildReceiptPdf(*fullOrder(), settings(fontSize, 400), ReceiptPaper(paper));
        if (!review.isEmpty())
            saveReviewPages(pdf, review);

        // One page exactly as wide as the roll.
        const QList<QSizeF> pages = pdfPageSizes(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().width(), paperWidth);
        const double height = pages.first().height();

        // Every text of the A4 receipt, and nothing else.
        const QByteArray a4 = buildReceiptPdf(*fullOrder(), settings(fontSize, 400));
        // Equal lists also show that wrapping breaks lines between words and that prices stay
        // apart from names: a run-together "Cola£1.20" would be a different word.
        QCOMPARE(sortedWordTexts(pdf), sortedWordTexts(a4));

        // Inside the margins; the last line ends at the bottom margin: as tall as the content.
        const QList<PdfWord> words = pdfWords(pdf);
        double lowest = 0;
        for (const PdfWord& word : words) {
            QVERIFY2(word.box.left() >= rollMargin - 0.5 &&
                         word.box.right() <= paperWidth - rollMargin + 0.5,
                     qPrintable(word.text));
            QVERIFY(word.box.top() >= rollMargin - 0.5);
            lowest = std::max(lowest, word.box.bottom());
        }
        // The page has to be cut to its content, so a fixed height with blank paper after the
        // summary fails here.
        QCOMPARE_NEAR(lowest, height - rollMargin, 1.0);

        // Prices and amounts end at one right edge: the 400-point line scaled to the roll.
        const double column = paperWidth - 2 * rollMargin;
        // The 400 points of the setting are taken as a share of the A4 column. On 80 mm the column
        // is 204.12, giving 11.34 + 400 * 204.12 / 449.89 = 192.82; on 58 mm the edge is 137.34.
        const double edge = rollMargin + 400 * column / contentWidth;
        for (const char* amount : {"£4.50", "£3.00", "£1.20", "£2.5", "£12.0"})
            QCOMPARE_NEAR(wordOf(words, amount).box.right(), edge, 0.5);

        // The item lines follow the font-size setting; the rest is set for the roll.
        const PdfContent content = readPdfContent(pdf);
        QCOMPARE(runOf(content, QStringLiteral("£4.50")).size, fontSize);
        // The total must be smaller than its 18 points on A4, even in the row whose items are set
        // at 18.
        QVERIFY(runOf(content, QStringLiteral("£12.0")).size < 18);
        // The rules span the column.
        const QList<PdfFilledRect> rules = rectsOf(content, black);
        QCOMPARE(rules.size(), 3);
        for (const PdfFilledRect& rule : rules) {
            QCOMPARE_NEAR(rule.rect.left(), rollMargin, 0.01);
            QCOMPARE_NEAR(rule.rect.width(), column, 0.01);
        }
    }

    void rollItemNameWrapsBesideItsPrice() {
        const QByteArray pdf =
            buildReceiptPdf(*makeOrder({{"items", "1x Extra Large Family Feast - 24.99"}}),
                            settings(12, 400), ReceiptPaper::Roll58);
        const QList<PdfWord> words = pdfWords(pdf);
        const PdfWord price = wordOf(words, QStringLiteral("£24.99"));
        // For the 58 mm roll this is 11.34 + 400 * 141.72 / 449.89 = 137.34.
        const double edge = rollMargin + 400 * (164.4 - 2 * rollMargin) / contentWidth;
        QCOMPARE_NEAR(price.box.right(), edge, 0.5);
        // The price stands on the first line of the name, the name goes on below.
        QCOMPARE_NEAR(wordOf(words, QStringLiteral("Extra")).box.bottom(), price.box.bottom(), 0.5);
        QVERIFY(wordOf(words, QStringLiteral("Feast")).box.top() > price.box.bottom() - 0.5);
        // The wrapped part stays left of the price as well, so the name keeps to its own column on
        // lines where there is no price beside it.
        QVERIFY(wordOf(words, QStringLiteral("Feast")).box.right() < price.box.left());
    }

    void longRollReceiptIsOnePage() {
        QStringList items;
        // At 12 points a line is 11.1 high, so a hundred items need 1110 points, more than the
        // 841.89 of an A4 page. The roll page grows where A4 would break.
        for (int i = 1; i <= 100; ++i)
            items.append(QStringLiteral("1x Item %1 - 1.00").arg(i));
        const QByteArray pdf = buildReceiptPdf(
            *makeOrder({{"items", items.join(QStringLiteral("<br>")).toStdString()}}),
            settings(12, 400), ReceiptPaper::Roll80);
        const QList<QSizeF> pages = pdfPageSizes(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().height() > 841.89);
        const QStringList lines = pdfLines(pdf, 1);
        QVERIFY(lines.contains(QStringLiteral("1 x Item 1 £1.00")));
        QVERIFY(lines.contains(QStringLiteral("1 x Item 100 £1.00")));
    }

    void a4BytesAreThoseOfTheA4OnlyLayout_data() {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("pageWidth");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QByteArray>("sha256");
        // Digests of the receipts the station made before roll paper existed.
        const QString full = QString::fromUtf8(fullChanges);
        // The three rows differ in size, width, underlining and optional blocks, so a shift in one
        // of these parts of the layout changes a digest.
        QTest::newRow("base order, defaults")
            << QStringLiteral("{}") << 18.0 << 400.0 << false
            << QByteArray("1ccf8b145c9c15ac9bcc3e01967ac08a289b4fdc2c94ae40426f413963e30457");
        QTest::newRow("base order, 12 pt, 300 wide, underlined")
            << QStringLiteral("{}") << 12.0 << 300.0 << true
            << QByteArray("8bf07715791117215f638b5f0b137370f25678f2e4ff366b305999f970cd072e");
        QTest::newRow("note and discount, defaults")
            << full << 18.0 << 400.0 << false
            << QByteArray("3fbf2bc8dfdd58628dff27dbb9c567b093b4dc83b153620443333d9c705f316d");
    }
    void a4BytesAreThoseOfTheA4OnlyLayout() {
        QFETCH(QString, changes);
        QFETCH(double, fontSize);
        QFETCH(double, pageWidth);
        QFETCH(bool, underline);
        QFETCH(QByteArray, sha256);
        const QByteArray pdf =
            buildReceiptPdf(*makeOrder(nlohmann::ordered_json::parse(changes.toStdString())),
                            settings(fontSize, pageWidth, underline), ReceiptPaper::A4);
        // A single changed byte fails the test, even if the page looks the same. It also means
        // that equal input must give equal bytes on each run, so a creation time or random
        // identifier in the PDF would break it.
        QCOMPARE(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex(), sha256);
    }

    void a4IsTheDefaultPaper() {
        const QByteArray pdf = buildReceiptPdf(*fullOrder(), settings());
        // Comparing whole files carries the digest guarantee over to calls that leave the paper
        // out.
        QCOMPARE(buildReceiptPdf(*fullOrder(), settings(), ReceiptPaper::A4), pdf);
        const QList<QSizeF> pages = pdfPageSizes(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(qAbs(pages.first().width() - 595.28) < 1e-3);
        QVERIFY(qAbs(pages.first().height() - 841.89) < 1e-3);
    }

    void printingUsesTheStationPaper_data() {
        QTest::addColumn<QByteArray>("station");
        QTest::addColumn<double>("paperWidth");
        QTest::newRow("no station file: A4") << QByteArray() << 595.28;
        QTest::newRow("80 mm roll") << QByteArray(station80) << 226.8;
        QTest::newRow("58 mm roll") << QByteArray(station58) << 164.4;
        // An unusable station file never stops a receipt: it prints on A4.
        QTest::newRow("unusable station file: A4") << QByteArray("{\"receiptPaper\":") << 595.28;
    }
    void printingUsesTheStationPaper() {
        QFETCH(QByteArray, station);
        QFETCH(double, paperWidth);
        TestDataDir data;
        // An empty value stands for no station file, so none is written.
        if (!station.isEmpty())
            data.writeFile(QStringLiteral("station.json"), station);
        FakePrintingService printing;
        await(generatePDF(makeOrder(), printing));
        QCOMPARE(printing.jobs.size(), 1);
        // A4 is written as 595.28003 (single precision); the rolls are exact.
        QVERIFY(qAbs(pdfPageSizes(printing.jobs.first().pdf).first().width() - paperWidth) < 1e-3);
        // Printing only reads the station file. Even the unusable one must be left as it was and
        // not be replaced by defaults.
        QCOMPARE(data.readFile(QStringLiteral("station.json")), station);
    }

    void missingOrMalformedValues_data() {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<bool>("missing"); // MissingValueError, else another FormatError

        QTest::newRow("no order_time") << R"({"order_time": null})" << true;
        QTest::newRow("order_time not a date") << R"({"order_time": "yesterday"})" << false;
        QTest::newRow("no order_for_time") << R"({"order_for_time": null})" << true;
        // "19:45" is a time without a date, which is not enough.
        QTest::newRow("order_for_time not a date") << R"({"order_for_time": "19:45"})" << false;
        QTest::newRow("no delAdd") << R"({"delAdd": null})" << true;
        QTest::newRow("no items") << R"({"items": null})" << true;
        QTest::newRow("no delivery_collection") << R"({"delivery_collection": null})" << true;
        QTest::newRow("no payment_method") << R"({"payment_method": null})" << true;
        QTest::newRow("no discount_value") << R"({"discount_value": null})" << true;
        QTest::newRow("discount_value not a number") << R"({"discount_value": "two"})" << false;
        QTest::newRow("no order_total") << R"({"order_total": null})" << true;
        QTest::newRow("order_total with a comma") << R"({"order_total": "12,50"})" << false;
        QTest::newRow("order_total infinite") << R"({"order_total": "inf"})" << false;
    }

    void missingOrMalformedValues() {
        QFETCH(QString, changes);
        QFETCH(bool, missing);
        // The order is built outside the expected-exception check, so loading has to accept these
        // values. The error must come from buildReceiptPdf.
        const OrderPtr order = makeOrder(nlohmann::ordered_json::parse(changes.toStdString()));
        // A check for FormatError would also accept types derived from it, so missing values are
        // tested for the more exact type.
        if (missing)
            QVERIFY_THROWS_EXCEPTION(MissingValueError, buildReceiptPdf(*order, settings()));
        else
            QVERIFY_THROWS_EXCEPTION(FormatError, buildReceiptPdf(*order, settings()));
    }

    void unprintableFontSize_data() {
        QTest::addColumn<double>("fontSize");
        QTest::newRow("0") << 0.0;
        QTest::newRow("negative") << -4.0;
        QTest::newRow("above what PDF allows") << 1000.0;
    }

    void unprintableFontSize() {
        QFETCH(double, fontSize);
        // An unusable size must end in an error before a PDF is returned, not be replaced by some
        // other size.
        QVERIFY_THROWS_EXCEPTION(FormatError, buildReceiptPdf(*makeOrder(), settings(fontSize)));
    }

    // generatePDF: the settings, the printer and the copies.

    void copies_data() {
        QTest::addColumn<double>("copies");
        QTest::addColumn<int>("jobs");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("negative") << -1.0 << 0;
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("2") << 2.0 << 2;
        // A fraction is not cut off: 2.5 copies make 3 jobs.
        QTest::newRow("2.5") << 2.5 << 3;
    }

    void copies() {
        QFETCH(double, copies);
        QFETCH(int, jobs);
        TestDataDir data;
        PrinterSetting setting;
        setting.copies = copies;
        QVERIFY(await(SettingService().save(SettingsModel(setting))));
        // The first printer is not a default and two later ones are, so picking simply the first,
        // or the last default, would give the wrong id.
        FakePrintingService printing({{"office", "Office", false},
                                      {"receipts", "Receipts", true},
                                      {"kitchen", "Kitchen", true}});
        await(generatePDF(makeOrder(), printing));

        // Printers are listed once for the receipt, not once for each copy, and also when there
        // are no copies to print.
        QCOMPARE(printing.listCalls, 1);
        QCOMPARE(printing.jobs.size(), jobs);
        for (const FakePrintingService::Job& job : printing.jobs) {
            QCOMPARE(job.printerId, QStringLiteral("receipts")); // the first default printer
            QCOMPARE(job.jobName, QStringLiteral("Document"));
            QCOMPARE(job.pdf, printing.jobs.first().pdf); // laid out once
        }
        if (jobs > 0)
            QCOMPARE(pdfLines(printing.jobs.first().pdf, 1).at(3),
                     QStringLiteral("Jane Smith - 07700 900123"));
    }

    void settingsAreReadForEveryReceipt() {
        TestDataDir data;
        FakePrintingService printing;
        PrinterSetting setting;
        setting.fontSize = 24;
        QVERIFY(await(SettingService().save(SettingsModel(setting))));
        await(generatePDF(makeOrder(), printing));
        setting.fontSize = 12;
        setting.copies = 2;
        QVERIFY(await(SettingService().save(SettingsModel(setting))));
        await(generatePDF(makeOrder(), printing));

        // Both receipts ask for the printers again. The three jobs are one from the first receipt,
        // with the default number of copies, and two from the second.
        QCOMPARE(printing.listCalls, 2);
        QCOMPARE(printing.jobs.size(), 3);
        QCOMPARE(runOf(readPdfContent(printing.jobs[0].pdf), "£4.50").size, 24.0);
        // Job 2 is the last copy of the second receipt, so it must show the new size. A setting
        // kept from the first call would still give 24.
        QCOMPARE(runOf(readPdfContent(printing.jobs[2].pdf), "£4.50").size, 12.0);
    }

    void unreadableSettingsPrintNothing() {
        TestDataDir data;
        // This is well-formed JSON with just one of the printer settings, and it still counts as
        // unreadable. An unusable station file falls back to A4, but unusable settings stop the
        // receipt.
        data.writeFile(QStringLiteral("settings.json"), "{\"printerSetting\":{\"fontSize\":18}}");
        FakePrintingService printing;
        QVERIFY_THROWS_EXCEPTION(StoreFileError, await(generatePDF(makeOrder(), printing)));
        // No listing took place, so settings are read before printers are looked up.
        QCOMPARE(printing.listCalls, 0);
        QVERIFY(printing.jobs.isEmpty());
    }

    void noDefaultPrinter_data() {
        QTest::addColumn<double>("copies");
        QTest::newRow("1 copy") << 1.0;
        // The printer is looked up before the number of copies matters, so a missing default
        // printer is an error even when nothing would be printed.
        QTest::newRow("0 copies") << 0.0;
    }

    void noDefaultPrinter() {
        QFETCH(double, copies);
        TestDataDir data;
        PrinterSetting setting;
        setting.copies = copies;
        QVERIFY(await(SettingService().save(SettingsModel(setting))));
        FakePrintingService printing({{"office", "Office", false}});
        QVERIFY_THROWS_EXCEPTION(PrintError, await(generatePDF(makeOrder(), printing)));
        QCOMPARE(printing.listCalls, 1);
        QVERIFY(printing.jobs.isEmpty());
    }

    void malformedOrderFailsOnlyWhenLaidOut_data() {
        QTest::addColumn<double>("copies");
        QTest::addColumn<bool>("fails");
        // With no copies the order's bad total goes unnoticed, since the layout is skipped.
        QTest::newRow("0 copies: never laid out") << 0.0 << false;
        QTest::newRow("2 copies: nothing printed") << 2.0 << true;
    }

    void malformedOrderFailsOnlyWhenLaidOut() {
        QFETCH(double, copies);
        QFETCH(bool, fails);
        TestDataDir data;
        PrinterSetting setting;
        setting.copies = copies;
        QVERIFY(await(SettingService().save(SettingsModel(setting))));
        FakePrintingService printing;
        const OrderPtr order = makeOrder({{"order_total", "twelve"}});
        if (fails)
            QVERIFY_THROWS_EXCEPTION(FormatError, await(generatePDF(order, printing)));
        else
            await(generatePDF(order, printing));
        // Empty in both rows: with two copies the layout fails before the first job is sent, so no
        // partial set of copies comes out.
        QVERIFY(printing.jobs.isEmpty());
    }

    void failedRequestStopsTheRemainingCopies_data() {
        QTest::addColumn<bool>("refuse"); // completes with false instead of throwing
        QTest::newRow("request fails") << false;
        QTest::newRow("request refused") << true;
    }

    void failedRequestStopsTheRemainingCopies() {
        QFETCH(bool, refuse);
        TestDataDir data;
        PrinterSetting setting;
        setting.copies = 3;
        QVERIFY(await(SettingService().save(SettingsModel(setting))));
        FakePrintingService printing;
        (refuse ? printing.refuseAt : printing.failAt) = 1;
        // An exception from the service and a request completed with false both reach the caller
        // as PrintError.
        QVERIFY_THROWS_EXCEPTION(PrintError, await(generatePDF(makeOrder(), printing)));
        // Three copies were wanted, but only one job may be recorded; the loop must not go on
        // after a failure.
        QCOMPARE(printing.jobs.size(), 1);
    }

    void copiesWaitForEachOther() {
        TestDataDir data;
        PrinterSetting setting;
        setting.copies = 3;
        QVERIFY(await(SettingService().save(SettingsModel(setting))));
        FakePrintingService printing;
        // The delay keeps each request running long enough for a second one to overlap it. Without
        // it, copies sent without waiting might still look sequential.
        printing.delayMs = 20;
        await(generatePDF(makeOrder(), printing));
        QCOMPARE(printing.jobs.size(), 3);
        // At most one request was open at a time, so each copy is finished before the next is
        // sent.
        QCOMPARE(printing.mostRunning, 1);
    }
};

QTEST_MAIN(TestPdfGenerator)
#include "test_pdf_generator.moc"
