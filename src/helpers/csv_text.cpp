/*
 * Builds CSV text from the inside out: fields are guarded and quoted one by one, record() joins
 * them without looking inside, and fileBytes() encodes the finished text.
 */
#include "helpers/csv_text.h"

namespace CsvText {

namespace {

bool startsFormula(const QString& text) {
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

QString quoted(const QString& text) {
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                             text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                             (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    QString escaped = text;
    // The inner quotes are doubled before the enclosing pair is added, or that pair would be
    // doubled too.
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString field(const QString& text) {
    // The guard goes in before the quoting, so it ends up inside the quotes: -5,net becomes
    // '-5,net and then "'-5,net".
    return quoted(startsFormula(text) ? QLatin1Char('\'') + text : text);
}

QString number(const QString& text) {
    return quoted(text);
}

QString record(const QStringList& fields) {
    return fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

QByteArray fileBytes(const QString& text) {
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace CsvText
