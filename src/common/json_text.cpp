#include "common/json_text.h"

QString quoteJson(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const char16_t unit = c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (unit) {
        case u'"': out += QLatin1String("\\\""); continue;
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'\b': out += QLatin1String("\\b"); continue;
        case u'\t': out += QLatin1String("\\t"); continue;
        case u'\n': out += QLatin1String("\\n"); continue;
        case u'\f': out += QLatin1String("\\f"); continue;
        case u'\r': out += QLatin1String("\\r"); continue;
        default: break;
        }
        if (unit < 0x20 || c.isSurrogate())
            out += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}
