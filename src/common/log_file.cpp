#include "common/log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString hiddenMark = QStringLiteral("[hidden]");

// "Bearer <token>", a "jwt" value as JSON (also escaped inside a quoted string) or a query
// carries it, and JWTs (three base64url parts joined by dots, the first one a JSON object, so
// "eyJ...").
const QRegularExpression& tokenPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((Bearer\s+)[^\s"',;]+)"
                       R"(|(\\?"?jwt\\?"?\s*[:=]\s*\\?"?)[^\s"',;}&\\]+)"
                       R"(|()\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString rotatedPath(const QString& path, int index) {
    return index == 0 ? path : path + QLatin1Char('.') + QString::number(index);
}

} // namespace

LogFile::LogFile(QString path, qint64 maxBytes, int keptFiles)
    : m_path(std::move(path)), m_maxBytes(maxBytes), m_keptFiles(std::max(1, keptFiles)) {}

void LogFile::hide(const QString& text) {
    if (text.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    if (!m_hidden.contains(text))
        m_hidden.append(text);
}

QString LogFile::redacted(QString line) const {
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& text : m_hidden)
            line.replace(text, hiddenMark);
    }
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator matches = tokenPattern().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The kept prefix is whichever alternative's first group matched ("Bearer ", "jwt":").
        QString prefix;
        for (int group = 1; group <= 3; ++group) {
            if (match.capturedStart(group) >= 0) {
                prefix = match.captured(group);
                break;
            }
        }
        out += QStringView(line).mid(last, match.capturedStart() - last);
        out += prefix + hiddenMark;
        last = match.capturedEnd();
    }
    out += QStringView(line).mid(last);
    return out;
}

bool LogFile::write(const QString& line) {
    QString text = redacted(line);
    text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray bytes = (now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs) +
                              QLatin1Char(' ') + text + QLatin1Char('\n'))
                                 .toUtf8();

    QMutexLocker lock(&m_mutex);
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, ownerFolder);
    }
    const qint64 size = QFileInfo(m_path).size();
    if (size > 0 && size + bytes.size() > m_maxBytes)
        rotate();

    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, ownerFile))
        return false;
    // A file made by someone else, or before this rule, is made owner-only as well.
    constexpr QFileDevice::Permissions userBits =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if ((file.permissions() & ~userBits) != ownerFile)
        file.setPermissions(ownerFile);
    return file.write(bytes) == bytes.size() && file.flush();
}

void LogFile::rotate() {
    QFile::remove(rotatedPath(m_path, m_keptFiles - 1));
    for (int index = m_keptFiles - 2; index >= 0; --index) {
        const QString from = rotatedPath(m_path, index);
        if (QFileInfo::exists(from))
            QFile::rename(from, rotatedPath(m_path, index + 1));
    }
    // With one kept file the current file is simply started again.
    QFile::remove(m_path);
}

QString LogFile::defaultPath() {
#if defined(Q_OS_WIN)
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/AppData/Local");
    return QDir::fromNativeSeparators(base) + QStringLiteral("/orvak/orvak.log");
#else
    // Relative values are invalid and ignored, as the XDG base-directory rules ask.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/orvak/orvak.log");
#endif
}
