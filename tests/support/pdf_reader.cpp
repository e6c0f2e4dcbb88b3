/*
 * Reads a produced PDF back into values a test can compare, along two paths. readPdfContent
 * follows object references from the catalog to each page, inflates the page's content stream,
 * splits it into tokens and replays the drawing operators it knows. The other functions hand the
 * bytes to a poppler program through a file on disk and parse or return what it produces. Errors
 * from either path go through fail() as exceptions, so callers get no error codes to check.
 */
#include "support/pdf_reader.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// Bytes 0x80 to 0x9F are where WinAnsi differs from Latin-1, so only they go through the table;
// every other byte already equals its Unicode code point. Byte 0x80 picks entry 0, U+20AC, while
// 0xA3 stays U+00A3. Codes without a character become U+FFFD.
QString decodeWinAnsi(const QByteArray& bytes) {
    static const char16_t upper[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString text;
    for (const char c : bytes) {
        // A plain char may be signed, which would make bytes from 0x80 up negative and miss the
        // range test.
        const auto byte = static_cast<unsigned char>(c);
        text += (byte >= 0x80 && byte < 0xA0) ? QChar(upper[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// The text of object `number`, from "N 0 obj" to "endobj".
QByteArray objectText(const QByteArray& pdf, int number) {
    // The number must follow a line break or the start of the data, so looking for object 1 does
    // not stop at "11 0 obj". Latin-1 gives one character per byte, which lets the match position
    // serve as an offset into `pdf`.
    const QRegularExpression start(QStringLiteral("(?:^|[\\r\\n])%1 0 obj").arg(number));
    const QRegularExpressionMatch match = start.match(QString::fromLatin1(pdf));
    if (!match.hasMatch())
        fail(QStringLiteral("object %1 not found").arg(number));
    const qsizetype begin = match.capturedEnd();
    const qsizetype end = pdf.indexOf("endobj", begin);
    return pdf.mid(begin, end - begin);
}

// Finds the first indirect reference under `key` and returns its object number: "/Pages 2 0 R"
// gives 2. Only generation 0 matches, as in objectText, and the required space after the key keeps
// a longer key with the same beginning from matching.
int reference(const QByteArray& text, const char* key) {
    const QRegularExpression pattern(
        QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
    const auto match = pattern.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        fail(QStringLiteral("no reference /%1").arg(QLatin1String(key)));
    return match.captured(1).toInt();
}

// Returns the stream of object `number`, inflated if its dictionary names FlateDecode and as
// stored otherwise.
QByteArray streamData(const QByteArray& pdf, int number) {
    const QByteArray object = objectText(pdf, number);
    const qsizetype dictEnd = object.indexOf("stream");
    const QByteArray dictionary = object.left(dictEnd);
    // Skips the six letters of "stream" and then its line end, CR LF or LF alone; a byte left over
    // here would shift the data and spoil the inflating.
    qsizetype begin = dictEnd + 6;
    if (object.at(begin) == '\r')
        ++begin;
    if (object.at(begin) == '\n')
        ++begin;
    // The second group tells a direct length from an indirect one. "/Length 42" means 42 bytes,
    // while "/Length 7 0 R" means that object 7 holds the number.
    const QRegularExpression lengthPattern(QStringLiteral("/Length\\s+(\\d+)(\\s+0\\s+R)?"));
    const auto lengthMatch = lengthPattern.match(QString::fromLatin1(dictionary));
    if (!lengthMatch.hasMatch())
        fail(QStringLiteral("stream %1 has no length").arg(number));
    qsizetype length = lengthMatch.captured(1).toLongLong();
    if (!lengthMatch.captured(2).isEmpty())
        length = objectText(pdf, static_cast<int>(length)).trimmed().toLongLong();
    QByteArray data = object.mid(begin, length);
    if (dictionary.contains("/FlateDecode")) {
        // qUncompress wants the expected size in front; it grows the buffer when needed.
        QByteArray framed(4, '\0');
        // The size is only a first guess at the inflated length: 100 compressed bytes announce 100
        // * 8 + 1024 = 1824. The four bytes must be big-endian.
        qToBigEndian<quint32>(static_cast<quint32>(data.size() * 8 + 1024), framed.data());
        data = qUncompress(framed + data);
        // qUncompress reports bad data as an empty array, so an empty result is treated as a
        // failure.
        if (data.isEmpty())
            fail(QStringLiteral("stream %1 does not inflate").arg(number));
    }
    return data;
}

// One lexical unit of a content stream. `number` is meaningful for Number only; a Name is kept
// without its slash, and a String with its escapes already resolved but its bytes not yet decoded
// to characters.
struct Token {
    enum Kind { Number, Name, String, Operator, Other } kind;
    QByteArray text;
    double number = 0;
};

// Splits a content stream in one pass, choosing the token kind by its first character. Comments
// and white space yield nothing, and brackets come out one by one, so "<<" makes two Other tokens.
QList<Token> tokenize(const QByteArray& content) {
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = content.size();
    const auto isDelimiter = [](char c) { return QByteArray(" \t\r\n\f()<>[]{}/%").contains(c); };
    while (i < n) {
        const char c = content.at(i);
        if (QByteArray(" \t\r\n\f").contains(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && content.at(i) != '\n')
                ++i;
        } else if (c == '(') {
            QByteArray text;
            // Balanced parentheses belong to the string, and only the one that brings the depth
            // back to 0 ends it: (a(b)c) yields a(b)c.
            int depth = 1;
            ++i;
            while (i < n) {
                char d = content.at(i++);
                if (d == '\\') {
                    const char e = content.at(i++);
                    if (e >= '0' && e <= '7') {
                        // An octal escape has one to three digits, so at most two more are read:
                        // \243 gives 2 * 64 + 4 * 8 + 3 = 163, the byte 0xA3.
                        int value = e - '0';
                        for (int k = 0;
                             k < 2 && i < n && content.at(i) >= '0' && content.at(i) <= '7'; ++k)
                            value = value * 8 + (content.at(i++) - '0');
                        text += static_cast<char>(value);
                    } else {
                        // The two arrays run in parallel, n to line feed, r to carriage return and
                        // so on. A character not listed stands for itself, which covers escaped
                        // parentheses and backslashes.
                        const QByteArray from("nrtbf"), to("\n\r\t\b\f");
                        const qsizetype at = from.indexOf(e);
                        text += at >= 0 ? to.at(at) : e;
                    }
                    // Skips the depth counting below, so an escaped parenthesis neither opens nor
                    // closes a level.
                    continue;
                }
                if (d == '(')
                    ++depth;
                if (d == ')' && --depth == 0)
                    break;
                text += d;
            }
            tokens.append({Token::String, text});
        } else if (c == '/') {
            qsizetype j = i + 1;
            while (j < n && !isDelimiter(content.at(j)))
                ++j;
            tokens.append({Token::Name, content.mid(i + 1, j - i - 1)});
            i = j;
        } else if (QByteArray("[]<>{}").contains(c)) {
            tokens.append({Token::Other, QByteArray(1, c)});
            ++i;
        } else {
            qsizetype j = i;
            while (j < n && !isDelimiter(content.at(j)))
                ++j;
            const QByteArray word = content.mid(i, j - i);
            bool ok = false;
            const double value = word.toDouble(&ok);
            // Whatever parses as a number is an operand and the rest is an operator: "-12.5"
            // becomes a Number, "Td" and "f*" become Operators.
            tokens.append(ok ? Token{Token::Number, word, value} : Token{Token::Operator, word});
            i = j;
        }
    }
    return tokens;
}

// Runs a program to its end and returns its standard output. A program that cannot start, runs
// longer than 60 seconds, crashes or exits with a code other than 0 throws, with its error output
// in the message.
QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2")
                 .arg(program, QString::fromUtf8(process.readAllStandardError())));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The ampersand has to come last: "&amp;lt;" must end as the text "&lt;", and replacing it first
// would turn that into "<".
QString htmlText(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

} // namespace

// Relies on object 1 being the catalog and on /Kids listing the pages directly, in reading order.
// The text and paint state is declared inside the page loop, so nothing carries over from one page
// to the next.
PdfContent readPdfContent(const QByteArray& pdf) {
    PdfContent content;
    const QByteArray root = objectText(pdf, reference(objectText(pdf, 1), "Pages"));
    const QRegularExpression kidPattern(QStringLiteral("(\\d+)\\s+0\\s+R"));
    const qsizetype kidsStart = root.indexOf("/Kids");
    // Cutting at the closing bracket keeps references from other entries of the page tree from
    // counting as pages.
    const QByteArray kids = root.mid(kidsStart, root.indexOf(']', kidsStart) - kidsStart);
    auto kidMatches = kidPattern.globalMatch(QString::fromLatin1(kids));
    int pageNumber = 0;
    while (kidMatches.hasNext()) {
        ++pageNumber;
        const QByteArray page = objectText(pdf, kidMatches.next().captured(1).toInt());
        // Captures the fourth number, the top edge, as the page height: [0 0 595 842] gives 842.
        // It is needed to turn PDF's upward y into distances from the top.
        const QRegularExpression mediaPattern(
            QStringLiteral("/MediaBox\\s*\\[\\s*[\\d.]+\\s+[\\d.]+\\s+[\\d.]+\\s+([\\d.]+)"));
        const double pageHeight =
            mediaPattern.match(QString::fromLatin1(page)).captured(1).toDouble();

        // Maps the resource names used by Tf to base font names, by looking up each referenced
        // font object. A name that is not found later yields an empty font.
        QMap<QByteArray, QString> fonts;
        const qsizetype fontStart = page.indexOf("/Font");
        const QByteArray fontDict = page.mid(fontStart, page.indexOf(">>", fontStart) - fontStart);
        const QRegularExpression fontRef(QStringLiteral("/(\\w+)\\s+(\\d+)\\s+0\\s+R"));
        auto fontMatches = fontRef.globalMatch(QString::fromLatin1(fontDict));
        while (fontMatches.hasNext()) {
            const auto match = fontMatches.next();
            const QByteArray font = objectText(pdf, match.captured(2).toInt());
            const QRegularExpression baseFont(QStringLiteral("/BaseFont\\s*/([\\w-]+)"));
            fonts.insert(match.captured(1).toLatin1(),
                         baseFont.match(QString::fromLatin1(font)).captured(1));
        }

        const QList<Token> tokens = tokenize(streamData(pdf, reference(page, "Contents")));
        // Operands precede their operator in a content stream, so numbers collect here until an
        // operator reads them from the end of the list.
        QList<double> operands;
        QByteArray fontName;
        double size = 0;
        QColor fill(Qt::black);
        double lineX = 0, lineY = 0;
        QList<QRectF> pendingRects;
        QByteArray pendingString;
        for (const Token& token : tokens) {
            if (token.kind == Token::Number) {
                operands.append(token.number);
                continue;
            }
            if (token.kind == Token::Name) {
                fontName = token.text;
                continue;
            }
            if (token.kind == Token::String) {
                pendingString = token.text;
                continue;
            }
            if (token.kind != Token::Operator)
                continue;
            const QByteArray& op = token.text;
            if (op == "BT") {
                // Each text object starts at the origin again, and Td moves add up from there.
                // After BT, "50 700 Td" and "0 -14 Td" leave the line at 50, 686, which is a
                // baseline of 156 on a page 842 high.
                lineX = lineY = 0;
            } else if (op == "Td" && operands.size() >= 2) {
                lineX += operands[operands.size() - 2];
                lineY += operands[operands.size() - 1];
            } else if (op == "Tf" && !operands.isEmpty()) {
                // The font name came as a Name token and is already in `fontName`; only the size
                // is among the numbers.
                size = operands.last();
            } else if (op == "rg" && operands.size() >= 3) {
                // PDF colour channels run from 0 to 1, so 0.5 becomes 127.5 and rounds to 128.
                const auto channel = [](double v) { return qRound(v * 255); };
                fill = QColor(channel(operands[operands.size() - 3]),
                              channel(operands[operands.size() - 2]),
                              channel(operands[operands.size() - 1]));
            } else if (op == "Tj") {
                // The run records where its line starts. Showing text does not advance lineX here,
                // so two Tj without a Td between them report the same x.
                content.texts.append(PdfTextRun{pageNumber, fonts.value(fontName), size, fill,
                                                lineX, pageHeight - lineY,
                                                decodeWinAnsi(pendingString)});
            } else if (op == "re" && operands.size() >= 4) {
                const double x = operands[operands.size() - 4];
                const double y = operands[operands.size() - 3];
                const double w = operands[operands.size() - 2];
                const double h = operands[operands.size() - 1];
                // PDF gives the lower left corner, QRectF wants the top: y 100 and height 20 on a
                // page 842 high give a top of 722.
                pendingRects.append(QRectF(x, pageHeight - y - h, w, h));
            } else if (op == "f" || op == "F" || op == "f*") {
                // Rectangles wait until the path is painted, because the colour that counts is the
                // one in force at the fill, not at "re".
                for (const QRectF& rect : pendingRects)
                    content.rects.append(PdfFilledRect{pageNumber, fill, rect});
                pendingRects.clear();
            } else if (op == "n" || op == "S") {
                // The path ended without a fill; keeping its rectangles would let a later fill
                // report them as painted.
                pendingRects.clear();
            }
            // Operators not handled above clear the list too, so their operands cannot be taken
            // for those of the next one.
            operands.clear();
        }
    }
    content.pageCount = pageNumber;
    return content;
}

// The document's path goes after all of `arguments`. Flushing matters because another process
// reads the file while it is still open here; the file is removed on return.
QString runPdfTool(const QString& program, const QStringList& arguments, const QByteArray& pdf) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvak-test-XXXXXX.pdf"));
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        fail(QStringLiteral("cannot write a temporary PDF"));
    return output(program, arguments + QStringList{file.fileName()});
}

namespace {
// The XHTML that pdftotext -bbox writes for the document.
QString bboxText(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pdf"));
    const QString out = dir.filePath(QStringLiteral("out.html"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        fail(QStringLiteral("cannot write a temporary PDF"));
    // Closing writes out buffered data before pdftotext opens the file.
    file.close();
    output(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), in, out});
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        fail(QStringLiteral("pdftotext wrote nothing"));
    return QString::fromUtf8(result.readAll());
}
} // namespace

QList<QSizeF> pdfPageSizes(const QByteArray& pdf) {
    QList<QSizeF> sizes;
    static const QRegularExpression pattern(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    // Sizes come in page order, and output without a page tag gives an empty list, not an
    // exception.
    auto matches = pattern.globalMatch(bboxText(pdf));
    while (matches.hasNext()) {
        const auto match = matches.next();
        sizes.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    return sizes;
}

QList<PdfWord> pdfWords(const QByteArray& pdf) {
    const QString text = bboxText(pdf);

    QList<PdfWord> words;
    // Page tags and words are matched by one pattern so that they arrive in document order; each
    // word then gets the number of the latest page tag before it.
    const QRegularExpression pattern(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">(.*?)</word>"));
    int page = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        const double x0 = match.captured(1).toDouble(), y0 = match.captured(2).toDouble();
        const double x1 = match.captured(3).toDouble(), y1 = match.captured(4).toDouble();
        words.append(
            PdfWord{page, htmlText(match.captured(5)), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return words;
}

QStringList pdfLines(const QByteArray& pdf, int page) {
    // Poppler lists words column by column; lines are rebuilt from the positions.
    QList<PdfWord> words;
    for (const PdfWord& word : pdfWords(pdf)) {
        if (word.page == page)
            words.append(word);
    }
    // Bottoms within half a point count as the same line: 100.0 and 100.3 are ordered by their
    // left edges, 100 and 101 by height.
    std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        if (qAbs(a.box.bottom() - b.box.bottom()) > 0.5)
            return a.box.bottom() < b.box.bottom();
        return a.box.left() < b.box.left();
    });
    QStringList lines;
    double lastBottom = -1;
    for (const PdfWord& word : words) {
        // Compares with the word just before, not with the first of the line. The first word opens
        // a line whatever its position, so last() has an element to extend.
        if (lines.isEmpty() || qAbs(word.box.bottom() - lastBottom) > 0.5)
            lines.append(word.text);
        else
            lines.last() += QLatin1Char(' ') + word.text;
        lastBottom = word.box.bottom();
    }
    return lines;
}

// Pages count from 1. With -singlefile pdftoppm adds no page number, so the picture is exactly the
// prefix plus ".png". The result is converted to one fixed pixel format, whatever the PNG held.
QImage renderPdfPage(const QByteArray& pdf, int page, int dpi) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pdf"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        fail(QStringLiteral("cannot write a temporary PDF"));
    file.close();
    const QString prefix = dir.filePath(QStringLiteral("page"));
    output(QStringLiteral("pdftoppm"),
           {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
            QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
            QString::number(page), QStringLiteral("-singlefile"), in, prefix});
    QImage image(prefix + QStringLiteral(".png"));
    if (image.isNull())
        fail(QStringLiteral("pdftoppm rendered nothing for page %1").arg(page));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Unlike the helpers above, this leaves its files in place, the PDF beside its pictures, and a
// later call with the same name overwrites the PDF. Without ORVAK_TEST_BINARY_DIR they go under
// the system's temporary folder.
void saveReviewPages(const QByteArray& pdf, const QString& name) {
    const QString buildDir = qEnvironmentVariable("ORVAK_TEST_BINARY_DIR", QDir::tempPath());
    const QString folder = buildDir + QStringLiteral("/receipts");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".pdf"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(pdf);
    file.close();
    output(QStringLiteral("pdftoppm"),
           {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), file.fileName(),
            folder + QLatin1Char('/') + name});
}
