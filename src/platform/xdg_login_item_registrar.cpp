/*
 * Writes, reads and removes a desktop entry in the user's autostart folder. entryPath() turns the
 * program's name into the file that enable(), isEnabled() and disable() all work on. The command
 * passes through two layers: execValue() quotes the path and then escapes it as a string value,
 * and execArguments() undoes both in reverse order. A change to one of these two needs the
 * matching change in the other, or isEnabled() no longer recognises what enable() wrote.
 */
#include "platform/xdg_login_item_registrar.h"

#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace {

const QString entryGroup = QStringLiteral("[Desktop Entry]");

QString configHome() {
    // Relative values are invalid and ignored, as the XDG base-directory rules ask.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

// A file name made of the name's letters, digits, '.', '_' and '-'; anything else becomes '_'.
QString fileBaseName(const QString& name) {
    QString base;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        base += plain ? c : QLatin1Char('_');
    }
    // An empty name would otherwise give a file called just ".desktop".
    return base.isEmpty() ? QStringLiteral("orvak") : base;
}

// The escapes of a string value: "\s", "\n", "\t", "\r", "\\".
QString escapeValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    // Readers trim the space around a value, so a leading space must be escaped. One is enough:
    // the spaces after it are no longer at the edge.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// The reverse of escapeValue(). It moves past both characters of an escape at once, so the second
// backslash of a pair cannot start another escape.
QString unescapeValue(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A lone backslash at the end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else {
            // Unknown escapes stay whole, backslash included.
            out += c;
            out += next;
        }
    }
    return out;
}

// The characters that need a backslash inside a quoted argument. Writer and reader share this test
// so that they treat the same ones.
bool escapedInQuotes(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
           c == QLatin1Char('\\');
}

// The raw value of the Exec key of the [Desktop Entry] group, if the file has one.
std::optional<QString> readExec(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntryGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the entry group, so an Exec key in an action's group is
            // not taken for the program's.
            inEntryGroup = line == entryGroup;
            continue;
        }
        if (!inEntryGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The first Exec key wins. Only the first '=' separates, so a path may contain others.
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Exec"))
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

QString XdgLoginItemRegistrar::entryPath(const QString& name) {
    return configHome() + QStringLiteral("/autostart/") + fileBaseName(name) +
           QStringLiteral(".desktop");
}

// Quotes first, then escapes the result, so a backslash added for quoting is doubled: /opt/a$b 5%
// is written as "/opt/a\\$b 5%%", quotes included.
QString XdgLoginItemRegistrar::execValue(const QString& path) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (escapedInQuotes(c))
            quoted += QLatin1Char('\\');
        quoted += c;
        // A single '%' would start a field code in an Exec line.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    quoted += QLatin1Char('"');
    return escapeValue(quoted);
}

QStringList XdgLoginItemRegistrar::execArguments(const QString& value) {
    // The string escapes come off before the quotes are read: \\$ turns into \$ here and into $ in
    // the loop below.
    const QString text = unescapeValue(value);
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a backslash before any other character is kept as text.
            if (c == QLatin1Char('\\') && i + 1 < text.size() && escapedInQuotes(text.at(i + 1)))
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Set by the quote itself, so that "" yields an empty argument. Quoted and bare text
            // that touch form one argument.
            inArgument = true;
        } else if (c.isSpace()) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no space after it to end it; an unclosed quote runs to the end of the
    // text.
    if (inArgument)
        arguments.append(current);
    // Done after splitting, on each finished argument. Other field codes, such as %f, are left as
    // they are.
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

bool XdgLoginItemRegistrar::isEnabled(const QString& name, const QString& path) const {
    const std::optional<QString> exec = readExec(entryPath(name));
    // The command must be the path and nothing else: an entry that adds an option counts as not
    // enabled.
    return exec && execArguments(*exec) == QStringList{path};
}

void XdgLoginItemRegistrar::enable(const QString& name, const QString& path) {
    const QString target = entryPath(name);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(folder, QStringLiteral("the folder cannot be created"));

    // Both values go into a single arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(name), execValue(path));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an earlier entry as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(target, file.errorString());
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(target, file.errorString());
}

void XdgLoginItemRegistrar::disable(const QString& name) {
    QFile entry(entryPath(name));
    // An entry that does not exist is already disabled, so this is no error.
    if (!entry.exists())
        return;
    if (!entry.remove())
        throw FileError(entry.fileName(), entry.errorString());
}
