#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class NoticeDialog;
class QWidget;

// Where notices for staff go: "Error" and "Success" texts. Calls return at once. The application
// root makes one over its main window and lends it to the screens.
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

// `notices` itself, or, when null, a DialogNoticeSink of its own over the active window (for a
// screen made without the application root, which lends its own sink over the main window).
std::shared_ptr<NoticeSink> noticesOrOwn(std::shared_ptr<NoticeSink> notices);
