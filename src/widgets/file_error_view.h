#pragma once

#include <QWidget>

// A full-page error for a file the station cannot use: a headline, the problem (naming the
// file), a note that the file was left as it is, and "Retry" ("retryButton").
class FileErrorView : public QWidget {
    Q_OBJECT

public:
    FileErrorView(const QString& headline, const QString& problem, QWidget* parent = nullptr);

signals:
    void retryRequested();
};
