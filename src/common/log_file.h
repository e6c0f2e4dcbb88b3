#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// The station's log file: every diagnostic line, with a timestamp, appended to one file that
// only its owner may read. When a line would take the file past the size limit, the file is
// rotated first: orvak.log becomes orvak.log.1, orvak.log.1 becomes orvak.log.2, and so on; the
// oldest beyond the kept count is deleted. Texts registered with hide(), bearer tokens
// ("Bearer ...", "jwt" values) and JWT-shaped words are replaced by "[hidden]" before a line is
// written. Safe to call from any thread.
class LogFile {
public:
    static constexpr qint64 defaultMaxBytes = 1024 * 1024;
    static constexpr int defaultKeptFiles = 3;

    // `keptFiles` counts the current file too (3: orvak.log, orvak.log.1, orvak.log.2).
    explicit LogFile(QString path, qint64 maxBytes = defaultMaxBytes,
                     int keptFiles = defaultKeptFiles);

    QString path() const { return m_path; }

    // Appends "<local ISO time with offset and milliseconds> <line>". Creates the folder
    // (owner-only) and the file (owner-only) when missing. Returns false when the line cannot
    // be written; the caller has nowhere better to say so, so nothing else happens.
    bool write(const QString& line);

    // A text (the client secret, say) that never reaches the file. Empty texts are ignored.
    void hide(const QString& text);

    // The text as it would be written: hidden texts and tokens replaced.
    QString redacted(QString line) const;

    // $XDG_STATE_HOME/orvak/orvak.log (default ~/.local/state/orvak/orvak.log);
    // %LOCALAPPDATA%/orvak/orvak.log on Windows.
    static QString defaultPath();

private:
    void rotate();

    QString m_path;
    qint64 m_maxBytes;
    int m_keptFiles;
    QStringList m_hidden;
    mutable QMutex m_mutex;
};
