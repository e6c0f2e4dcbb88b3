#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class NoticeDialog;
class QWidget;

// Where notices for staff go: "Error" and "Success" texts. Calls return at once.
class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual void showError(const QString& text) = 0;
    virtual void showSuccess(const QString& text) = 0;
};

// Opens each notice as a NoticeDialog over the window given (the active window when none) and
// returns at once. A notice whose text equals one still open is not opened again, so a fault
// that repeats at every poll shows one notice, not one per poll.
class DialogNoticeSink : public NoticeSink {
public:
    explicit DialogNoticeSink(QWidget* window = nullptr);

    void showError(const QString& text) override;
    void showSuccess(const QString& text) override;
    // The texts of the notices of this sink that are still open.
    QStringList openTexts() const;

private:
    void open(const QString& title, const QString& text);

    QPointer<QWidget> m_window;
    QList<QPointer<NoticeDialog>> m_open;
};

// The installed sink that showErrorDialog and showSuccess use; the application root installs
// one over its main window, tests install their own. Nothing installed: a DialogNoticeSink over
// the active window.
namespace Notices {
void install(std::shared_ptr<NoticeSink> sink);
std::shared_ptr<NoticeSink> current();
} // namespace Notices
