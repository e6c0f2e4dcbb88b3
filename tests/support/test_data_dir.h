#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh data folder for one test: ORVAK_DATA_DIR points into it while the object lives.
class TestDataDir {
public:
    TestDataDir();
    ~TestDataDir();
    TestDataDir(const TestDataDir&) = delete;
    TestDataDir& operator=(const TestDataDir&) = delete;

    // The data folder itself (it does not exist until something writes into it).
    QString path() const;
    QString file(const QString& name) const;
    // Writes raw bytes to a file of the data folder, creating the folder.
    void writeFile(const QString& name, const QByteArray& bytes) const;
    // The raw bytes of a file; empty when it is missing.
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir m_root;
    QByteArray m_previous;
    bool m_hadPrevious;
};
