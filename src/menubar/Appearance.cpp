#include "menubar/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace quorvello::Appearance {

namespace {

QPalette dark()
{
    const QColor window(0x2B, 0x2B, 0x2D);
    const QColor base(0x1E, 0x1E, 0x20);
    const QColor text(0xEC, 0xEC, 0xEE);
    const QColor dimmed(0x8A, 0x8A, 0x8E);
    QPalette palette(text, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    return palette;
}

} // namespace

void apply(AppearanceChoice choice)
{
    // The desktop's own palette, as the application had it before the first change.
    static const QPalette desktop = QApplication::palette();
    switch (choice) {
    case AppearanceChoice::system:
        QApplication::setPalette(desktop);
        break;
    case AppearanceChoice::light:
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case AppearanceChoice::dark:
        QApplication::setPalette(dark());
        break;
    }
}

} // namespace quorvello::Appearance
