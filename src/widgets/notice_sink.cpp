#include "widgets/notice_sink.h"

#include "widgets/notice_dialog.h"

#include <QApplication>
#include <QLabel>

namespace {

QString messageOf(const NoticeDialog* notice) {
    const auto* label = notice->findChild<QLabel*>(QStringLiteral("dialogMessage"));
    return label ? label->text() : QString();
}

} // namespace

DialogNoticeSink::DialogNoticeSink(QWidget* window) : m_window(window) {}

void DialogNoticeSink::showError(const QString& text) {
    open(QStringLiteral("Error"), text);
}

void DialogNoticeSink::showSuccess(const QString& text) {
    open(QStringLiteral("Success"), text);
}

QStringList DialogNoticeSink::openTexts() const {
    QStringList texts;
    for (const QPointer<NoticeDialog>& notice : m_open) {
        if (notice && notice->isVisible())
            texts.append(messageOf(notice));
    }
    return texts;
}

void DialogNoticeSink::open(const QString& title, const QString& text) {
    m_open.removeIf([](const QPointer<NoticeDialog>& notice) {
        return notice.isNull() || !notice->isVisible();
    });
    if (openTexts().contains(text))
        return;
    QWidget* parent = m_window ? m_window.data() : QApplication::activeWindow();
    auto* notice = new NoticeDialog(title, text, parent);
    QObject::connect(notice, &QDialog::finished, notice, &QObject::deleteLater);
    notice->open();
    m_open.append(notice);
}

std::shared_ptr<NoticeSink> noticesOrOwn(std::shared_ptr<NoticeSink> notices) {
    return notices ? std::move(notices) : std::make_shared<DialogNoticeSink>();
}
