#include "menubar/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace quorvello {

namespace {

// The colours of one look. Every role is given, none derived: Qt's shortcuts derive the bevel shades from the
// button colour, which in a dark look gives light faces under light text. Text, the accent as text and the text on
// the accent stand out from what they are drawn on by 4.5 to 1 at least.
struct Colours {
    QColor window;
    QColor base;
    QColor text;
    // Shades of raised and sunken faces and of lines, from the lightest to the darkest.
    QColor light;
    QColor midlight;
    QColor mid;
    QColor dark;
    QColor shadow;
    QColor accent;
    QColor onAccent;
    QColor placeholder;
    QColor disabled;
    QColor tipBase;
};

const Colours lightColours{
    .window = QColor(0xEF, 0xEF, 0xEF),
    .base = QColor(0xFF, 0xFF, 0xFF),
    .text = QColor(0x00, 0x00, 0x00),
    .light = QColor(0xFF, 0xFF, 0xFF),
    .midlight = QColor(0xCA, 0xCA, 0xCA),
    .mid = QColor(0xB8, 0xB8, 0xB8),
    .dark = QColor(0x9F, 0x9F, 0x9F),
    .shadow = QColor(0x76, 0x76, 0x76),
    .accent = QColor(0x00, 0x58, 0xB0),
    .onAccent = QColor(0xFF, 0xFF, 0xFF),
    .placeholder = QColor(0x6E, 0x6E, 0x6E),
    .disabled = QColor(0xA0, 0xA0, 0xA0),
    .tipBase = QColor(0xFF, 0xFF, 0xDC),
};

const Colours darkColours{
    .window = QColor(0x2B, 0x2B, 0x2D),
    .base = QColor(0x1E, 0x1E, 0x20),
    .text = QColor(0xEC, 0xEC, 0xEE),
    .light = QColor(0x5A, 0x5A, 0x5E),
    .midlight = QColor(0x3E, 0x3E, 0x41),
    .mid = QColor(0x48, 0x48, 0x4A),
    .dark = QColor(0x1A, 0x1A, 0x1B),
    .shadow = QColor(0x00, 0x00, 0x00),
    .accent = QColor(0x5A, 0xB0, 0xFF),
    .onAccent = QColor(0x0B, 0x0B, 0x0C),
    .placeholder = QColor(0x8A, 0x8A, 0x8E),
    .disabled = QColor(0x8A, 0x8A, 0x8E),
    .tipBase = QColor(0x1E, 0x1E, 0x20),
};

QPalette palette(const Colours& colours)
{
    QPalette palette;
    const auto all = [&palette](QPalette::ColorRole role, const QColor& colour) {
        palette.setColor(QPalette::All, role, colour);
    };
    all(QPalette::Window, colours.window);
    all(QPalette::WindowText, colours.text);
    all(QPalette::Base, colours.base);
    all(QPalette::AlternateBase, colours.window);
    all(QPalette::Text, colours.text);
    all(QPalette::Button, colours.window);
    all(QPalette::ButtonText, colours.text);
    all(QPalette::BrightText, QColor(Qt::white));
    all(QPalette::Light, colours.light);
    all(QPalette::Midlight, colours.midlight);
    all(QPalette::Mid, colours.mid);
    all(QPalette::Dark, colours.dark);
    all(QPalette::Shadow, colours.shadow);
    all(QPalette::Highlight, colours.accent);
    all(QPalette::HighlightedText, colours.onAccent);
    all(QPalette::Link, colours.accent);
    all(QPalette::LinkVisited, colours.accent);
    all(QPalette::ToolTipBase, colours.tipBase);
    all(QPalette::ToolTipText, colours.text);
    all(QPalette::PlaceholderText, colours.placeholder);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colours.disabled);
    return palette;
}

// The desktop's own palette, as the application has it before the first change; nothing where the desktop gives
// none and the application has Qt's own (a bare X server), whose accent the text on it does not stand out from.
std::optional<QPalette> desktopPalette()
{
    const QPalette palette = QApplication::palette();
    const std::unique_ptr<QStyle> qtOwn(QStyleFactory::create("Fusion"));
    if (qtOwn && palette == qtOwn->standardPalette())
        return std::nullopt;
    return palette;
}

} // namespace

Appearance::Appearance(Loop& loop, std::function<void()> onDesktopChange) : desktop_(desktopPalette())
{
    if (!desktop_)
        desktopScheme_ = DesktopColourScheme::follow(loop, [this, onDesktopChange = std::move(onDesktopChange)] {
            if (choice_ == AppearanceChoice::system)
                show(*choice_);
            if (onDesktopChange)
                onDesktopChange();
        });
}

ColourScheme Appearance::desktopScheme() const
{
    if (desktop_)
        return desktop_->color(QPalette::Window).lightness() < 128 ? ColourScheme::dark : ColourScheme::light;
    return desktopScheme_ ? desktopScheme_->preferred() : ColourScheme::unstated;
}

void Appearance::apply(AppearanceChoice choice)
{
    choice_ = choice;
    show(choice);
}

void Appearance::show(AppearanceChoice choice)
{
    switch (choice) {
    case AppearanceChoice::system:
        if (desktop_) {
            QApplication::setPalette(*desktop_);
        } else {
            QApplication::setPalette(palette(desktopScheme() == ColourScheme::dark ? darkColours : lightColours));
        }
        break;
    case AppearanceChoice::light:
        QApplication::setPalette(palette(lightColours));
        break;
    case AppearanceChoice::dark:
        QApplication::setPalette(palette(darkColours));
        break;
    }
}

} // namespace quorvello
