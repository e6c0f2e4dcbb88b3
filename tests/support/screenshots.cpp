#include "support/screenshots.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

QString saveScreenshot(const QPixmap& picture, const QString& name) {
    QString folder = qEnvironmentVariable("ORVAK_TEST_BINARY_DIR");
    if (folder.isEmpty())
        folder = QDir::currentPath();
    folder += QStringLiteral("/screenshots");
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return picture.save(path) ? path : QString();
}

QPixmap grabWithDialog(QWidget* window, QWidget* dialog) {
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    const QPoint offset = dialog->geometry().topLeft() - window->geometry().topLeft();
    painter.drawPixmap(offset, dialog->grab());
    return picture;
}
