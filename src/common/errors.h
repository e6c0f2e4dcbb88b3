#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

// Base of the typed exceptions raised for malformed data and file failures. The text is meant
// for standard output and, where a screen shows it, for the user: it never holds a secret.
class OrvakError : public std::runtime_error {
public:
    explicit OrvakError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A value that does not have the expected form: a date-time text, an order field, a reply shape.
class FormatError : public OrvakError {
public:
    using OrvakError::OrvakError;
};

// A required value is missing from a record.
class MissingValueError : public FormatError {
public:
    explicit MissingValueError(const QString& field)
        : FormatError(QStringLiteral("missing value \"%1\"").arg(field)), m_field(field) {}
    QString field() const { return m_field; }

private:
    QString m_field;
};

// A record's required field; throws MissingValueError, named by key, when it is absent.
inline const QString& requiredValue(const std::optional<QString>& value, const char* key) {
    if (!value)
        throw MissingValueError(QLatin1String(key));
    return *value;
}

// The file system refused an operation (access denied, disk full, invalid UTF-8, ...).
class FileError : public OrvakError {
public:
    FileError(const QString& path, const QString& problem)
        : OrvakError(QStringLiteral("%1: %2").arg(path, problem)), m_path(path),
          m_problem(problem) {}
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
};

// A store file (sources or settings) exists but cannot be read or understood. Callers show it;
// nobody overwrites such a file on their own.
class StoreFileError : public OrvakError {
public:
    StoreFileError(const QString& path, const QString& problem)
        : OrvakError(QStringLiteral("The file %1 cannot be used: %2").arg(path, problem)),
          m_path(path), m_problem(problem) {}
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
};

// Printing failed: no printer to print on, the printing system refused a request or a job.
class PrintError : public OrvakError {
public:
    using OrvakError::OrvakError;
};

// The text of any exception: ours as written, others as their what().
inline QString errorText(const std::exception& error) {
    if (const auto* known = dynamic_cast<const OrvakError*>(&error))
        return known->text();
    return QString::fromUtf8(error.what());
}
