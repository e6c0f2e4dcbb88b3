/*
 * Sets the application's colours and widget style and loads fonts ahead of their first use.
 * palette() only builds a value, which apply() installs for the whole application; the style is
 * chosen separately, and the font work runs on the global thread pool.
 */
#include "ui/app_theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyleFactory>
#include <QThreadPool>

namespace AppTheme {

QPalette palette() {
    const QColor text(0x1F, 0x1F, 0x1F);
    const QColor disabledText(0x9E, 0x9E, 0x9E);
    QPalette colours;
    colours.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::AlternateBase, QColor(0xFF, 0xF3, 0xE0));
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::Button, QColor(0xF5, 0xF5, 0xF5));
    colours.setColor(QPalette::ButtonText, text);
    colours.setColor(QPalette::Highlight, primary);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::Link, primary);
    colours.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    colours.setColor(QPalette::ToolTipText, Qt::white);
    colours.setColor(QPalette::PlaceholderText, QColor(0x75, 0x75, 0x75));
    // setColor() without a group sets the role for every group, so the disabled shade must come
    // after the calls above or they would overwrite it. PlaceholderText is not in the list and
    // keeps one grey in all states.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, disabledText);
    return colours;
}

void apply() {
    QApplication::setPalette(palette());
}

void enablePlatformOverrideForDesktop() {
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX)
    // QApplication takes ownership of the style object, so it is not deleted here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
#endif
}

void warmUpFonts() {
    // The font database is shared and locked; the pool's threads are joined when the application
    // ends.
    QThreadPool::globalInstance()->start([] {
        // The returned list is dropped on purpose: the call is made for its effect of filling the
        // font database.
        QFontDatabase::families();
        // Measuring a text also finds the default family's fallback fonts, which every thread
        // shares.
        QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("Orvak"));
    });
}

} // namespace AppTheme
